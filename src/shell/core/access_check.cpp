/*
 * Decides whether a caller may run a command and whether a URL lies in a plugin's scope.
 * check_access looks the whole command name up in the table's denied and allowed maps and then
 * weighs the grants found there against the caller. Command names are compared exactly, while
 * windows, webviews and URLs go through wildcard_match. No state is kept between calls.
 */
#include "shell/access_check.h"

#include <algorithm>

#include "shell/invocation.h"

namespace shell {
namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns,
                             [&](const std::string& p) { return wildcard_match(p, text); });
}

bool applies(const Grant& grant, const Caller& caller) {
  if (grant.local != caller.local)
    return false;
  // One matching list is enough: a grant that fits the window applies whatever the webview is.
  // With both lists empty it applies to nobody.
  return any_match(grant.windows, caller.window) || any_match(grant.webviews, caller.webview);
}

bool any_applies(const std::map<std::string, std::vector<Grant>>& grants, std::string_view key,
                 const Caller& caller) {
  const auto found = grants.find(std::string(key));
  if (found == grants.end())
    return false;
  return std::ranges::any_of(found->second, [&](const Grant& g) { return applies(g, caller); });
}

}  // namespace

bool is_plugin_name(std::string_view name) noexcept {
  return name.starts_with(PLUGIN_PREFIX);
}

std::optional<PluginCommand> plugin_command(std::string_view name) noexcept {
  if (!is_plugin_name(name))
    return std::nullopt;
  name.remove_prefix(PLUGIN_PREFIX.size());
  // The first bar splits, so "plugin:a|b|c" gives "a" and "b|c"; without a bar there is no
  // command.
  const std::size_t bar = name.find('|');
  if (bar == std::string_view::npos)
    return std::nullopt;
  return PluginCommand{name.substr(0, bar), name.substr(bar + 1)};
}

// Only "*" is special and stands for any run of characters, even none. Going back to the last star
// is enough: with "a*bc" on "abbc", "c" fails against the second "b", so the star takes the first
// "b" and "bc" then matches the rest.
bool wildcard_match(std::string_view pattern, std::string_view text) noexcept {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the last star swallow one more character and try again from there.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // The text is used up, so what remains of the pattern must be stars only: "ab*" matches "ab".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

Result<void> check_access(const AccessTable& table, std::string_view command,
                          const Caller& caller) {
  const bool plugin = is_plugin_name(command);
  // Only a local caller's non-plugin command can skip the table; plugin names and callers that are
  // not local go on to the lookup.
  if (!plugin && caller.local && !table.own_commands_checked)
    return {};
  // A denial outweighs any allowance, and a command without an applying allowance is refused too.
  if (any_applies(table.denied, command, caller) || !any_applies(table.allowed, command, caller)) {
    return std::unexpected(not_allowed(command));
  }
  return {};
}

bool url_in_scope(const PluginScope& scope, std::string_view url, bool names_application) noexcept {
  if (names_application)
    return false;
  const auto matches = [&](const std::string& pattern) { return wildcard_match(pattern, url); };
  // Deny patterns win here as well, and an empty allow list admits nothing.
  return std::ranges::none_of(scope.deny_urls, matches) &&
         std::ranges::any_of(scope.allow_urls, matches);
}

}  // namespace shell
