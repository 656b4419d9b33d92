#include <gtk/gtk.h>

#include <string>

#include "app_scheme.h"
#include "app_state.h"
#include "bridge.h"
#include "downloads.h"
#include "drag_out.h"
#include "shell/app.h"
#include "shell/drag_file.h"
#include "web_storage.h"

namespace shell {
namespace {

Error display_error() {
  const char* name = gdk_get_display_arg_name();
  if (name == nullptr || *name == '\0')
    name = g_getenv("DISPLAY");
  if (name == nullptr || *name == '\0')
    return Error{ErrorKind::failed, "cannot open display: no display is set"};
  return Error{ErrorKind::failed, std::string("cannot open display: ") + name};
}

}  // namespace

Builder::Builder() = default;

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = handler;
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = hook;
  return *this;
}

Result<App> Builder::build(Context context) {
  // Desktops match a window to its desktop entry by the program name and class it carries:
  // WM_CLASS on X11, the app id (the program name) under Wayland. GTK's initialization
  // replaces the class with the capitalized program name, so the class is set after it.
  g_set_prgname(context.config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(display_error());
  gdk_set_program_class(context.config.identifier.c_str());

  auto state = std::make_shared<AppState>();
  state->context = std::move(context);
  state->plugins = std::move(plugins_);
  state->handler = handler_;
  state->setup = setup_;
  state->web_context = persistent_web_context(state->context.config.identifier);
  register_app_scheme(state->web_context.get(), state->context.assets);
  handle_downloads(state->web_context.get(), state->downloads);
  auto key = InvokeKey::generate();
  if (!key)
    return std::unexpected(std::move(key.error()));
  state->invoke_key = *key;
  state->shell_scripts.push_back(bridge_script(*key));
  // What ended runs' drags left goes now; a drag folder that cannot be made only costs the
  // drags of this run their files.
  if (auto run = DragRun::start(drag_folder(state->context.config.identifier))) {
    state->drag_run.emplace(std::move(*run));
    state->shell_scripts.push_back(drag_out_script(*key, state->drag_run->folder()));
  } else {
    g_printerr("Drags out of the page get no files: %s\n", run.error().message.c_str());
  }

  // Plugins come last: they may rely on the loop and everything above being in place.
  const AppHandle handle(state);
  for (const Plugin& plugin : state->plugins) {
    if (!plugin.init)
      continue;
    if (auto ready = plugin.init(handle); !ready)
      return std::unexpected(ready.error());
  }
  return App(std::move(state));
}

}  // namespace shell
