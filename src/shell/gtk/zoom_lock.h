#pragma once
#include <webkit2/webkit2.h>

namespace shell {

// Keeps the page at 100 %: Ctrl with plus, minus, 0 or the wheel, pinching and any other
// change of the zoom level leave it where it is.
void lock_zoom(WebKitWebView* view);

}  // namespace shell
