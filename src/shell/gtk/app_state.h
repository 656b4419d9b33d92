#pragma once
// The running application's internals, shared by the shell's GTK sources. Not for the program.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "downloads.h"
#include "shell/app.h"
#include "shell/drag_file.h"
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
  // Scripts every local document gets before the plugins' and the window's own: the bridge,
  // then the drag-out layer.
  std::vector<std::string> shell_scripts;
  std::optional<DragRun> drag_run;  // none when drags get no files
  // A drag message's file as base64 text: far more than a download in a drag carries.
  std::size_t max_drag_data = std::size_t{512} << 20;
  std::optional<InvokeKey> invoke_key;  // drawn at every build
  std::map<std::string, NativeWindow, std::less<>> windows;
  DownloadTally downloads;
  GMainLoopPtr loop;  // set while App::run runs
};

// The only way from a handle to the internals; the public header names this class a friend
// but never defines it, so code outside the shell cannot reach through a handle.
class AppAccess {
 public:
  static AppState& state(const AppHandle& app) { return *app.state_; }
};

inline AppState& state_of(const AppHandle& app) {
  return AppAccess::state(app);
}

}  // namespace shell
