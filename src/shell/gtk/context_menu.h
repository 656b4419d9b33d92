#pragma once
#include <webkit2/webkit2.h>

namespace shell {

// Keeps the webview's own right-click menu for editing text and selections (cut, copy, paste,
// delete, select all, input methods, emoji) and leaves out everything else: entries that
// navigate the view, open windows, save files or open the inspector. A click that would
// offer none of the kept entries shows no menu.
void limit_context_menu(WebKitWebView* view);

}  // namespace shell
