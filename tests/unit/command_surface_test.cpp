// The page's command surface: what the access table grants and what the shell answers name
// the same commands, apart from one list of grants without a handler.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/access_table.h"
#include "shell/opener.h"
#include "shell/window_queries.h"

namespace {

// "plugin:<group>|<name>" of every handler: the shell's own groups and the opener's. The
// program's own commands (mk_fetch) lie outside "plugin:" and skip the table altogether.
std::set<std::string> handled_keys() {
  std::set<std::string> keys;
  const auto add = [&](std::string_view word, std::span<const shell::Command> commands) {
    for (const shell::Command& command : commands) {
      std::string key = "plugin:" + std::string(word) + "|" + std::string(command.name);
      EXPECT_TRUE(command.handler) << key;
      EXPECT_TRUE(keys.insert(key).second) << key << " has two handlers";
    }
  };
  for (const shell::CommandGroup& group : shell::query_groups())
    add(group.word, group.commands);
  const shell::Plugin opener = shell::opener();
  add(opener.name, opener.commands);
  return keys;
}

TEST(CommandSurface, EveryGrantHasAHandlerOrIsListedWithoutOne) {
  const shell::AccessTable table = config::make_access_table();
  const std::set<std::string> handled = handled_keys();
  const std::vector<std::string> listed = config::granted_without_handler();
  const std::set<std::string> without(listed.begin(), listed.end());
  EXPECT_EQ(without.size(), listed.size()) << "a key is listed twice";
  for (const auto& [key, grants] : table.allowed) {
    EXPECT_TRUE(handled.contains(key) || without.contains(key)) << key << " has no handler";
    EXPECT_FALSE(handled.contains(key) && without.contains(key))
        << key << " is listed as without a handler but has one";
  }
  for (const std::string& key : without)
    EXPECT_TRUE(table.allowed.contains(key)) << key << " is listed but not granted";
}

TEST(CommandSurface, EveryHandlerIsGranted) {
  const shell::AccessTable table = config::make_access_table();
  const std::set<std::string> handled = handled_keys();
  EXPECT_FALSE(handled.empty());
  for (const std::string& key : handled)
    EXPECT_TRUE(table.allowed.contains(key)) << key << " has a handler but no grant";
}

}  // namespace
