/*
 * Parses an absolute address into a Url with GLib. Web addresses are rebuilt in a normalized
 * spelling, while other schemes keep their text as given.
 */
#include "shell/url.h"

#include <glib.h>

#include "shell/ascii.h"
#include "shell/gobject_ptr.h"

namespace shell {
namespace {

using GUriPtr = Handle<GUri, g_uri_unref>;

// Takes ownership of a GLib-allocated string and frees it after the copy; null gives an empty
// string.
std::string take_string(gchar* text) {
  const GPtr<gchar> owned(text);
  return owned ? owned.get() : "";
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  // g_uri_parse needs a terminating NUL, which a string_view does not promise.
  const std::string owned(text);
  // ENCODED keeps percent escapes as written, so rebuilding the address does not change their
  // meaning.
  constexpr auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);
  GUriPtr uri(g_uri_parse(owned.c_str(), flags, nullptr));
  if (!uri)
    return std::nullopt;

  Url url;
  url.scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  // "file:///x" parses with an empty host; it has none, like "mailto:".
  url.has_host = host != nullptr && *host != '\0';
  if (url.has_host)
    url.host = host;
  url.text = owned;

  if (is_web_scheme(url.scheme)) {
    // Web hosts are case-insensitive: serialise them the way a browser would.
    url.host = ascii_lower(url.host);
    GUriPtr normal(g_uri_build(flags, url.scheme.c_str(), g_uri_get_userinfo(uri.get()),
                               url.host.c_str(), g_uri_get_port(uri.get()),
                               g_uri_get_path(uri.get()), g_uri_get_query(uri.get()),
                               g_uri_get_fragment(uri.get())));
    url.text = take_string(g_uri_to_string(normal.get()));
  }
  return url;
}

}  // namespace shell
