#pragma once
// Whether a page may run a command, and whether the opener may open an address for it.

#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/error.h"

namespace shell {

// Who invokes: the window's and webview's labels, and whether the document is the
// application's own content (served from the asset table under the app origin).
struct Caller {
  std::string_view window;
  std::string_view webview;
  bool local = false;
};

// "plugin:<plugin>|<command>"
struct PluginCommand {
  std::string_view plugin;
  std::string_view command;
};

// Names in the plugins' space, which the access table checks: those beginning with "plugin:".
bool is_plugin_name(std::string_view name) noexcept;
// Nothing when `name` does not begin with "plugin:" or has no "|".
std::optional<PluginCommand> plugin_command(std::string_view name) noexcept;

// The whole text against the pattern, case-sensitively; "*" stands for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text) noexcept;

// The program's own commands from local documents skip the table; everything else needs an
// applicable grant and no applicable deny. The error is the rejection.
Result<void> check_access(const AccessTable& table, std::string_view command, const Caller& caller);

// An address the opener may open: no deny pattern and one allow pattern match it. The patterns
// name no application, so a request for a particular one matches none of them.
bool url_in_scope(const PluginScope& scope, std::string_view url, bool names_application) noexcept;

}  // namespace shell
