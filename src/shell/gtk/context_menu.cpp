/*
 * Cuts the webview's right-click menu down to a fixed set of entries each time it is about to
 * open. `keep_editing_entries` runs on the signal, removes what `edits_text` does not name, then
 * has `tidy_separators` clear the separators this leaves stray. If nothing remains, the menu is
 * suppressed.
 */
#include "context_menu.h"

#include <algorithm>
#include <array>
#include <vector>

namespace shell {
namespace {

bool edits_text(WebKitContextMenuAction action) {
  // An action not named here is left out, custom entries included.
  constexpr std::array kept = {
      WEBKIT_CONTEXT_MENU_ACTION_CUT,           WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,         WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE,        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
      WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
  };
  return std::ranges::find(kept, action) != kept.end();
}

// Separators only between kept groups: none first, last or twice in a row.
void tidy_separators(WebKitContextMenu* menu) {
  bool after_entry = false;
  std::vector<WebKitContextMenuItem*> dropped;
  // The last separator with no entry after it yet. In separator, Copy, separator, separator,
  // Paste, separator, only the second separator stays, between Copy and Paste.
  WebKitContextMenuItem* pending = nullptr;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    if (!webkit_context_menu_item_is_separator(item)) {
      after_entry = true;
      pending = nullptr;
    } else if (!after_entry || pending != nullptr) {
      dropped.push_back(item);
    } else {
      pending = item;
    }
  }
  if (pending != nullptr)
    dropped.push_back(pending);
  // Removal waits until the walk is over, since it would free the list link the loop stands on.
  for (WebKitContextMenuItem* item : dropped)
    webkit_context_menu_remove(menu, item);
}

gboolean keep_editing_entries(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                              WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    if (!webkit_context_menu_item_is_separator(item) &&
        !edits_text(webkit_context_menu_item_get_stock_action(item)))
      dropped.push_back(item);
  }
  for (WebKitContextMenuItem* item : dropped)
    webkit_context_menu_remove(menu, item);
  // Must follow the removal, which can leave separators first, last or doubled. With no entry left
  // it drops them all, so the count below reaches zero.
  tidy_separators(menu);
  // TRUE: nothing is shown.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void limit_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(keep_editing_entries), nullptr);
}

}  // namespace shell
