#pragma once
#include <webkit2/webkit2.h>

#include "shell/app.h"

namespace shell {

// Asks `handler` before every navigation of `view` and for every request to open a new
// window; such a request never opens one: the handler alone decides what happens to it.
void install_navigation_hook(WebKitWebView* view, NavigationHandler handler);

}  // namespace shell
