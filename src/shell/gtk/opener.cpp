#include "shell/opener.h"

#include <gio/gio.h>

#include <array>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/access_check.h"
#include "shell/gobject_ptr.h"

namespace shell {
namespace {

using nlohmann::json;

// Clicks that reach the window (bubbling) on a link that opens a new browsing context, or
// with Ctrl or Shift: web, mail and phone addresses go to their default application.
constexpr std::string_view LINK_SCRIPT = R"js((() => {
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node.nodeName === "A");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    const url = new URL(link.href);
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    window.__shellBridge.invoke("plugin:opener|open_url", { url: url.href });
  });
})();
)js";

// The text argument `key`.
Result<std::string> text_argument(const Invocation& invocation, const char* key) {
  const auto* arguments = std::get_if<json>(&invocation.arguments());
  if (!arguments)
    return std::unexpected(raw_arguments(invocation.command()));
  const auto found = arguments->find(key);
  if (found == arguments->end() || !found->is_string())
    return std::unexpected(invalid_arguments(invocation.command(), key, "expected a string"));
  return found->get<std::string>();
}

bool names_application(const Invocation& invocation) {
  const auto* arguments = std::get_if<json>(&invocation.arguments());
  if (!arguments)
    return false;
  const auto with = arguments->find("with");
  return with != arguments->end() && !with->is_null();
}

// A file URI for an absolute path that exists.
Result<std::string> file_uri(const Invocation& invocation) {
  const auto path = text_argument(invocation, "path");
  if (!path)
    return path;
  if (!g_path_is_absolute(path->c_str()))
    return std::unexpected(invalid_arguments(invocation.command(), "path", "not an absolute path"));
  if (!g_file_test(path->c_str(), G_FILE_TEST_EXISTS))
    return fail(ErrorKind::not_found, "path does not exist: " + *path);
  GPtr<char> uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  if (!uri)
    return std::unexpected(invalid_arguments(invocation.command(), "path", "not a file name"));
  return std::string(uri.get());
}

void launch(const AppHandle& app, const std::string& uri, Invocation& invocation) {
  if (auto opened = app.open_url(uri); !opened) {
    invocation.reject(std::move(opened.error()));
    return;
  }
  invocation.resolve("null");
}

void open_url(const CommandCall& call, Invocation& invocation) {
  auto url = text_argument(invocation, "url");
  if (!url)
    return invocation.reject(std::move(url.error()));
  if (!url_in_scope(call.scope, *url, names_application(invocation))) {
    invocation.reject({ErrorKind::refused, "the opener's scope does not allow opening " + *url});
    return;
  }
  launch(call.app, *url, invocation);
}

// A reveal in flight: the invocation waits for the session bus and then the file manager.
struct Reveal {
  Invocation invocation;
  std::string uri;
};

void shown(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  const pelvan::Handle<GVariant, g_variant_unref> reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
  const GErrorPtr error(raw);
  if (error) {
    reveal->invocation.reject(
        {ErrorKind::failed,
         std::string("the file manager could not show the item: ") + error->message});
    return;
  }
  reveal->invocation.resolve("null");
}

void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* raw = nullptr;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
  const GErrorPtr error(raw);
  if (!bus) {
    reveal->invocation.reject({ErrorKind::failed, std::string("no session bus: ") +
                                                      (error ? error->message : "unknown error")});
    return;
  }
  const char* uris[] = {reveal->uri.c_str(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, shown, reveal.release());
}

// Through the desktop's file-manager interface on the session bus; never a command line.
void reveal_item_in_dir(const CommandCall&, Invocation& invocation) {
  auto uri = file_uri(invocation);
  if (!uri)
    return invocation.reject(std::move(uri.error()));
  auto* reveal = new Reveal{std::move(invocation), std::move(*uri)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_ready, reveal);
}

// The link-click script the plugin injects into the application's own documents.
const std::string& opener_link_script() {
  static const std::string script(LINK_SCRIPT);
  return script;
}

// Its third command, opening a file path, is left out: the access table, fixed at build time,
// never grants it, so no page could reach it.
const std::array<Command, 2> COMMANDS{{
    {"open_url", open_url},
    {"reveal_item_in_dir", reveal_item_in_dir},
}};

}  // namespace

Plugin opener() {
  Plugin plugin;
  plugin.name = "opener";
  plugin.page_scripts = {opener_link_script()};
  plugin.commands = COMMANDS;
  return plugin;
}

}  // namespace shell
