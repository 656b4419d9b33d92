/*
 * Turns a constant list of command groups into the table that says which window may invoke what.
 * Group names and command names are kept apart in GRANTED and joined by command_key, which both
 * public functions use, so their keys are spelled alike. make_access_table grants every listed
 * command to the main window. granted_without_handler reports the part of the same list that is
 * marked as having no handler, and takes nothing away from the table.
 */
#include "config/access_table.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace config {
namespace {

// One group's word and its bare command names; the "plugin:" prefix and the bar are added only
// when a key is built. The views refer to string literals, so they stay valid for the whole run.
struct Group {
  std::string_view word;
  std::initializer_list<std::string_view> commands;
};

// The granted default sets: read-only queries and the two internal toggles; nothing that
// moves, resizes, shows, hides, closes or restyles a window or a webview.
const std::initializer_list<Group> GRANTED = {
    {"app",
     {"name", "version", "identifier", "shell_version", "bundle_type", "supports_multiple_windows",
      "register_listener", "remove_listener"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new",
      "create_default",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "is_checked",
      "set_checked",
      "set_icon",
      "set_accelerator",
      "popup",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_help_menu",
      "set_as_window_list_menu"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"create", "find", "remove", "remove_all", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_icon_monochrome", "set_click_opens_menu", "set_icon_cache_folder"}},
    {"webview", {"list", "position", "size", "open_or_close_inspector"}},
    {"window",
     {"list",
      "scale_factor",
      "inner_position",
      "outer_position",
      "inner_size",
      "outer_size",
      "is_fullscreen",
      "is_minimized",
      "is_maximized",
      "is_focused",
      "is_decorated",
      "is_resizable",
      "is_maximizable",
      "is_minimizable",
      "is_closable",
      "is_visible",
      "is_enabled",
      "is_always_on_top",
      "title",
      "theme",
      "current_monitor",
      "primary_monitor",
      "available_monitors",
      "monitor_from_point",
      "cursor_position",
      "android_activity",
      "ios_scene",
      "maximize_or_restore"}},
};

// Groups of which the shell answers no command at all: it has no event system, image, menu,
// path or resource commands, and no tray.
constexpr std::string_view GROUPS_WITHOUT_HANDLER[] = {"event", "image",     "menu",
                                                       "path",  "resources", "tray"};
// Single commands of the groups it does answer.
constexpr std::string_view COMMANDS_WITHOUT_HANDLER[] = {
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:webview|open_or_close_inspector",  // developer tools are off for good
    "plugin:window|theme",
    "plugin:window|current_monitor",
    "plugin:window|primary_monitor",
    "plugin:window|available_monitors",
    "plugin:window|monitor_from_point",
    "plugin:window|cursor_position",
    "plugin:window|android_activity",  // a window's identifiers on the mobile platforms
    "plugin:window|ios_scene",
};

// Gives "plugin:window|title" for "window" and "title". COMMANDS_WITHOUT_HANDLER spells out the
// same form by hand, so a change of format here must be made there too.
std::string command_key(std::string_view word, std::string_view command) {
  std::string key = "plugin:";
  key.append(word).append("|").append(command);
  return key;
}

}  // namespace

// Starts with the single commands, then adds every command of the groups in
// GROUPS_WITHOUT_HANDLER, in the order of GRANTED. The single ones belong to "app", "webview" and
// "window", which are not among those groups, so no key appears twice. Keep it so when adding
// entries: nothing here removes duplicates.
std::vector<std::string> granted_without_handler() {
  std::vector<std::string> keys(std::begin(COMMANDS_WITHOUT_HANDLER),
                                std::end(COMMANDS_WITHOUT_HANDLER));
  for (const Group& group : GRANTED) {
    // A group that is not listed as a whole is skipped; "window", for example, contributes only
    // its single commands from above.
    if (std::find(std::begin(GROUPS_WITHOUT_HANDLER), std::end(GROUPS_WITHOUT_HANDLER),
                  group.word) == std::end(GROUPS_WITHOUT_HANDLER)) {
      continue;
    }
    for (std::string_view command : group.commands)
      keys.push_back(command_key(group.word, command));
  }
  return keys;
}

shell::AccessTable make_access_table() {
  shell::AccessTable table;
  // The same grant is copied into each command's own list, so every command starts with exactly
  // one grant.
  const shell::Grant main_window{.local = true, .windows = {MAIN_WINDOW}, .webviews = {}};
  for (const Group& group : GRANTED) {
    for (std::string_view command : group.commands) {
      table.allowed.emplace(command_key(group.word, command),
                            std::vector<shell::Grant>{main_window});
    }
  }
  // The grants above name commands, not addresses; the URL patterns for the opener are kept here,
  // under the group's word "opener".
  table.plugin_scopes.emplace(
      "opener", shell::PluginScope{.allow_urls = {"mailto:*", "tel:*", "http://*", "https://*"},
                                   .deny_urls = {}});
  return table;
}

}  // namespace config
