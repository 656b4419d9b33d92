#pragma once
#include <webkit2/webkit2.h>

#include <chrono>

#include "shell/gobject_ptr.h"

namespace shell {

// Lets go of the web context and returns once WebKit's network process has ended, or after
// `limit`. That process writes what the pages stored (local storage) a while after they stored
// it, and at the latest as it ends; a session that ends with this process (a logout,
// dbus-run-session) would kill it before that.
void end_web_context(GObjectPtr<WebKitWebContext> context, std::chrono::milliseconds limit);

}  // namespace shell
