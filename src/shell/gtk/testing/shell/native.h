#pragma once
// The GTK objects behind a window label, for the shell's own sources and the window tests.

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/app.h"

namespace shell {

// nullptr when no window has that label.
GtkWindow* native_window(const AppHandle& app, std::string_view label);
WebKitWebView* native_webview(const AppHandle& app, std::string_view label);

}  // namespace shell
