#pragma once
// The running application's internals, shared by the shell's GTK sources. Not for the program.

#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/gobject_ptr.h"
#include "shell/invoke_key.h"

namespace shell {

struct NativeWindow {
  GtkWindow* window = nullptr;  // owned by GTK's list of toplevels until destroyed
  WebKitWebView* webview = nullptr;
};

class AppState {
 public:
  Context context;
  std::vector<Plugin> plugins;
  InvokeHandler handler = nullptr;
  SetupHook setup = nullptr;
  GObjectPtr<WebKitWebContext> web_context;
  // Scripts every local document gets before the plugins' and the window's own: the bridge.
  std::vector<std::string> shell_scripts;
  std::optional<InvokeKey> invoke_key;  // drawn at every build
  std::map<std::string, NativeWindow, std::less<>> windows;
  GMainLoopPtr loop;  // set while App::run runs
};

}  // namespace shell
