/*
 * Answers a web context's requests for the application's own scheme from the asset table.
 * Registration passes the table's address as the handler's data, so answer reads the caller's
 * table at each request, not a copy. Each request is finished within the handler, with the body
 * handed over as a memory stream.
 */
#include "app_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/asset_protocol.h"
#include "shell/gobject_ptr.h"
#include "view_schemes.h"

namespace shell {
namespace {

// The vector moves to the heap so that its buffer can back the stream without copying the bytes.
// GBytes deletes it with the last reference; the stream holds one of its own, so the local one may
// go at return.
GObjectPtr<GInputStream> body_stream(std::vector<std::uint8_t>&& body) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned));
  return adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const bundle::AssetTable*>(data);
  AssetResponse asset = serve_asset(assets, webkit_uri_scheme_request_get_uri(request));

  // Read before the body is moved away, as the moved-from vector no longer tells the size.
  const auto length = static_cast<gint64>(asset.body.size());
  GObjectPtr<GInputStream> stream = body_stream(std::move(asset.body));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(asset.status),
                                        soup_status_get_phrase(static_cast<guint>(asset.status)));
  webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());

  // fetch() exposes only the header map, not the content type set above.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  const std::string origin(APP_ORIGIN);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership

  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const bundle::AssetTable& assets) {
  const std::string scheme(APP_SCHEME);
  // The cast only fits the handler's untyped data pointer; answer makes the table const again
  // before reading it.
  register_view_scheme(context, scheme.c_str(), answer, const_cast<bundle::AssetTable*>(&assets));
  // The manager belongs to the context, so it is borrowed here and not put in an owning pointer.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
