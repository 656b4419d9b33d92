#pragma once
// The invoke bridge: how page scripts of the application's own origin reach native commands.
// The page side posts {cmd, args, key} to a script message handler with reply; the native
// side checks the key, the sender's origin and the access table, routes the command and
// answers exactly once, on the main thread.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/app.h"
#include "shell/invoke_key.h"

namespace shell {

// The page-side bridge: defines the frozen, non-enumerable `window.__shellBridge` whose
// `invoke(cmd, args)` returns a promise. The key lives only in the script's closure.
std::string bridge_script(const InvokeKey& key);

// Takes the invocations of `view`'s documents; call before the view loads anything.
void install_bridge(const AppHandle& app, WebKitWebView* view, const std::string& window_label);

}  // namespace shell
