#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/app.h"

namespace shell {

// Hands an address to the desktop's default application for it.
using OpenUri = std::function<void(const std::string& uri)>;

// Asks `handler` before every navigation of `view` and for every request to open a new
// window; such a request never opens one: the handler alone decides what happens to it.
// An allowed navigation to a mail, phone or text message address ("mailto:", "tel:", "sms:")
// goes to `open` instead; one to any other scheme the webview cannot load ("ftp:", "smb:") is
// refused. Either way the view stays on its document.
void install_navigation_hook(WebKitWebView* view, NavigationHandler handler, OpenUri open);

}  // namespace shell
