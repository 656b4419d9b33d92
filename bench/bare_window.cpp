// The limit for this engine: the least a WebKitGTK window needs to show the generator page from
// the program's embedded bytes. One maximized window, one webview on the default context, the
// table served under the same scheme; no scripts, bridge, policy, storage set-up or icon.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "bundle/asset_table.h"

namespace {

// The scheme here must match the one main registers, because the page address is this text
// followed by a path.
constexpr std::string_view ORIGIN = "pelvan://localhost";

// The MIME type follows from the path's ending, compared case-sensitively; an ending not listed,
// such as ".txt", gives application/octet-stream.
const char* type_of(std::string_view path) {
  if (path.ends_with(".html"))
    return "text/html";
  if (path.ends_with(".js"))
    return "text/javascript";
  if (path.ends_with(".json"))
    return "application/json";
  if (path.ends_with(".png"))
    return "image/png";
  if (path.ends_with(".svg"))
    return "image/svg+xml";
  return "application/octet-stream";
}

// Serves one request: the URI's path is used as the table key unchanged, and the entry is
// decompressed anew each time. Both branches must finish the request, or the load would stay
// pending.
void answer(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  auto bytes = bundle::embedded_assets().get(path);
  if (!bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit may read the stream after this function has returned, so the bytes move to the heap and
  // the GBytes deletes them with its last reference.
  auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)),
                                   type_of(path));
  // These drop only the local references; the request keeps the stream, and the stream keeps the
  // bytes.
  g_object_unref(stream);
  g_bytes_unref(data);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  // Has to come before the load below, so that the page's first request finds a handler.
  webkit_web_context_register_uri_scheme(context, "pelvan", answer, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "pelvan");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_window_maximize(GTK_WINDOW(window));
  // An argument replaces the whole path and needs its own leading "/".
  const std::string page = std::string(ORIGIN) + (argc > 1 ? argv[1] : "/pelvan-sfx/index.html");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
