#pragma once
// The webview window shell as the program sees it: a builder, the running application and
// its windows. No GTK type appears here, so that another window toolkit would replace the
// shell's GTK sources (and the GLib calls in its core) without touching the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_table.h"
#include "shell/context.h"
#include "shell/error.h"
#include "shell/invocation.h"
#include "shell/url.h"

namespace shell {

class AppState;   // the running application's internals
class AppAccess;  // the shell's own sources' way to them, declared beside AppState

// A handle to the running application, cheap to copy, valid for the whole run.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  const Context& context() const;
  // The opener's native open routine: the system's default handler for the address.
  Result<void> open_url(const std::string& url) const;

 private:
  friend class AppAccess;
  std::shared_ptr<AppState> state_;
};

// A plugin: a named group of commands ("plugin:<name>|<command>") plus page scripts.
struct Plugin {
  std::string name;
  // Scripts injected into local documents after the shell's bridge.
  std::vector<std::string> page_scripts;
  // Its commands, each run once the access table has allowed it, with the plugin's scope.
  std::span<const Command> commands;
  std::function<Result<void>(AppHandle)> init;
};

using SetupHook = Result<void> (*)(AppHandle);

class App {
 public:
  explicit App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  // Runs the event loop on the calling (main) thread; the process exits with status 0 when
  // the last window has closed.
  [[noreturn]] void run();
  AppHandle handle() const { return AppHandle(state_); }

 private:
  std::shared_ptr<AppState> state_;
};

class Builder {
 public:
  Builder();
  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  // Initialises GTK, makes the persistent web context with the app scheme and download
  // handling, draws the per-run invocation key and initialises the plugins. The event loop
  // comes with run(). Fails when no display can be opened, no key can be drawn or a plugin
  // fails to start.
  Result<App> build(Context context);

 private:
  std::vector<Plugin> plugins_;
  InvokeHandler handler_ = nullptr;
  SetupHook setup_ = nullptr;
};

struct Rgba {
  std::uint8_t r, g, b, a;
};

using NavigationHandler = std::function<bool(const Url&)>;

class WindowBuilder {
 public:
  // `url` is relative to the application's own origin, e.g. "index.html".
  WindowBuilder(AppHandle app, std::string label, std::string url);
  WindowBuilder& title(std::string title);
  WindowBuilder& background_color(Rgba color);               // window and webview alike
  WindowBuilder& initialization_script(std::string script);  // main frame, document start
  WindowBuilder& on_navigation(NavigationHandler handler);
  WindowBuilder& inner_size(double width, double height);      // logical pixels
  WindowBuilder& min_inner_size(double width, double height);  // logical pixels
  WindowBuilder& maximized(bool maximized);
  Result<void> build();

 private:
  AppHandle app_;
  std::string label_;
  std::string url_;
  std::string title_;
  Rgba background_{255, 255, 255, 255};
  std::vector<std::string> scripts_;
  NavigationHandler navigation_;
  double width_ = 800, height_ = 600;
  double min_width_ = 0, min_height_ = 0;
  bool maximized_ = false;
};

}  // namespace shell
