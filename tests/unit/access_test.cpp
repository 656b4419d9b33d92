/*
 * Checks the program's resolved access table and the decisions made from it: which commands a
 * window may call, which addresses the opener may open, and how the wildcard patterns behind both
 * match. Some tests read one shared table from config::make_access_table(), so a change in the
 * configured grants shows up there as a changed count or decision. Others build or copy a small
 * table to reach rules the real one doesn't use, such as deny entries.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "config/access_table.h"
#include "shell/access_check.h"
#include "shell/invocation.h"

namespace {

// Built on first use and shared by the tests as const; a test that needs other entries makes its
// own copy or table.
const shell::AccessTable& table() {
  static const shell::AccessTable t = config::make_access_table();
  return t;
}

TEST(AccessTable, ResolvedContent) {
  const shell::AccessTable& t = table();
  // The group counts below add up to this: 8 + 4 + 5 + 22 + 2 + 8 + 1 + 12 + 4 + 28 = 94. A new
  // grant has to be entered in both places.
  EXPECT_EQ(t.allowed.size(), 94u);
  std::map<std::string, int> per_group;
  std::string previous;
  for (const auto& [key, grants] : t.allowed) {
    EXPECT_LT(previous, key);  // ascending byte order, no duplicates
    previous = key;
    const auto split = shell::plugin_command(key);
    // An ASSERT, because the lines below dereference the result; the one on grants.size() guards
    // grants[0] in the same way.
    ASSERT_TRUE(split) << key;
    EXPECT_FALSE(split->command.empty()) << key;
    for (char c : split->command)
      EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << key;
    ++per_group[std::string(split->plugin)];
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].local) << key;
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(grants[0].webviews.empty()) << key;
  }
  const std::map<std::string, int> expected{
      {"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},   {"opener", 2},
      {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_group, expected);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.command_scopes.empty());
  EXPECT_FALSE(t.own_commands_checked);
  ASSERT_EQ(t.plugin_scopes.size(), 1u);
  const shell::PluginScope& opener = t.plugin_scopes.at("opener");
  EXPECT_EQ(opener.allow_urls,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny_urls.empty());
}

TEST(AccessTable, GrantsOnlyQueriesAndTheTwoToggles) {
  for (const char* key :
       {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:window|title",
        "plugin:window|is_maximized", "plugin:window|maximize_or_restore",
        "plugin:webview|open_or_close_inspector", "plugin:app|version"}) {
    EXPECT_TRUE(table().allowed.contains(key)) << key;
  }
  // "mk_fetch" is missing from the table although local documents may call it: own commands are
  // decided without a lookup while own_commands_checked is false.
  for (const char* key :
       {"plugin:opener|open_path", "plugin:window|set_title", "plugin:window|close",
        "plugin:window|set_size", "plugin:window|hide", "plugin:app|exit", "plugin:app|set_theme",
        "plugin:webview|set_webview_size", "mk_fetch"}) {
    EXPECT_FALSE(table().allowed.contains(key)) << key;
  }
}

TEST(AccessCheck, Decisions) {
  const shell::Caller main_local{"main", "main", true};
  const shell::Caller main_remote{"main", "main", false};
  const shell::Caller other_local{"second", "second", true};
  // The last rows are near misses that must not reach a grant: no command after the plugin, a
  // capital letter in the plugin's name, a space after the command. Names are compared exactly,
  // without trimming or case folding.
  const struct {
    const char* command;
    shell::Caller caller;
    bool allowed;
  } cases[] = {
      // Own commands: local documents skip the table, remote ones find no grant.
      {"mk_fetch", main_local, true},
      {"mk_fetch", other_local, true},
      {"mk_fetch", main_remote, false},
      {"anything_else", main_local, true},
      // Plugin commands need a grant for the window "main" and a local document.
      {"plugin:opener|open_url", main_local, true},
      {"plugin:opener|open_url", other_local, false},
      {"plugin:opener|open_url", main_remote, false},
      {"plugin:opener|reveal_item_in_dir", main_local, true},
      {"plugin:opener|open_path", main_local, false},
      {"plugin:window|title", main_local, true},
      {"plugin:window|is_maximized", main_local, true},
      {"plugin:window|set_title", main_local, false},
      {"plugin:tray|create", main_local, true},
      {"plugin:tray|create", other_local, false},
      {"plugin:app|name", main_remote, false},
      {"plugin:", main_local, false},
      {"plugin:opener", main_local, false},
      {"plugin:Opener|open_url", main_local, false},
      {"plugin:opener|open_url ", main_local, false},
  };
  for (const auto& c : cases) {
    const auto decision = shell::check_access(table(), c.command, c.caller);
    EXPECT_EQ(decision.has_value(), c.allowed)
        << c.command << " from " << c.caller.window << (c.caller.local ? " (local)" : " (remote)");
    if (!decision) {
      // The refusal names the full command as the caller sent it, also when it is not a
      // well-formed plugin command.
      EXPECT_EQ(decision.error(), shell::not_allowed(c.command));
    }
  }
}

TEST(AccessCheck, LabelPatternsAndDenyEntries) {
  shell::AccessTable t;
  // A grant holds the local flag, window patterns and webview patterns. "main-*" needs the hyphen,
  // so "main-" and "main-2" match but "main" does not.
  t.allowed["plugin:x|a"] = {shell::Grant{true, {"main-*"}, {}}};
  // Only a webview pattern here: the webview "view" passes in any window, while a window called
  // "view" with the webview "other" is refused.
  t.allowed["plugin:x|b"] = {shell::Grant{true, {}, {"view"}}};
  t.allowed["plugin:x|c"] = {shell::Grant{true, {"*"}, {}}};
  // A matching deny entry wins over the allow entry "*": "anything" passes and "blocked" does not.
  t.denied["plugin:x|c"] = {shell::Grant{true, {"blocked"}, {}}};
  const struct {
    const char* command;
    const char* window;
    const char* webview;
    bool allowed;
  } cases[] = {
      {"plugin:x|a", "main-2", "w", true},   {"plugin:x|a", "main-", "w", true},
      {"plugin:x|a", "main", "w", false},    {"plugin:x|a", "Main-2", "w", false},
      {"plugin:x|b", "any", "view", true},   {"plugin:x|b", "view", "other", false},
      {"plugin:x|c", "anything", "w", true}, {"plugin:x|c", "blocked", "w", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::check_access(t, c.command, {c.window, c.webview, true}).has_value(), c.allowed)
        << c.command << " in " << c.window << "/" << c.webview;
  }
  // With this flag, own commands need a grant even from a local document, and this table has none
  // for "mk_fetch".
  t.own_commands_checked = true;
  EXPECT_FALSE(shell::check_access(t, "mk_fetch", {"main", "main", true}));
}

TEST(OpenerScope, WholeAddressCaseSensitive) {
  const shell::PluginScope& scope = table().plugin_scopes.at("opener");
  // A pattern has to cover the address from its first character on, so a leading space, a single
  // slash after "https:" or capitals in the scheme are refused. Nothing is normalized before
  // matching.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/", true},    {"https://example.com/a/b?c=d#e", true},
      {"http://example.com", true},      {"mailto:someone@example.com", true},
      {"tel:+49301234567", true},        {"file:///etc/passwd", false},
      {"ftp://example.com/file", false}, {"data:text/html,hi", false},
      {"HTTPS://EXAMPLE.COM/", false},   {"Mailto:a@b", false},
      {"javascript:alert(1)", false},    {" https://example.com/", false},
      {"https:/example.com", false},     {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::url_in_scope(scope, c.url, false), c.allowed) << c.url;
    // Asking for a particular application is refused even for addresses that pass without one.
    EXPECT_FALSE(shell::url_in_scope(scope, c.url, true)) << c.url << " with an application";
  }
  shell::PluginScope with_deny = scope;
  with_deny.deny_urls = {"https://blocked.example/*"};
  EXPECT_FALSE(shell::url_in_scope(with_deny, "https://blocked.example/x", false));
  EXPECT_TRUE(shell::url_in_scope(with_deny, "https://fine.example/x", false));
}

TEST(Wildcard, Matches) {
  // A star may stand for nothing, as in "a*" against "a". For "*.txt" against "x.txt.txt" it must
  // take "x.txt": stopping at the first ".txt" would leave text over, and the whole text has to
  // match.
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"a*", "a", true},
      {"a*c", "abbbc", true},
      {"a*c", "abbbd", false},
      {"*.txt", "x.txt.txt", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"main", "main", true},
      {"main", "mainx", false},
      {"main", "Main", false},
      {"**", "x", true},
      {"x*", "yx", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::wildcard_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
