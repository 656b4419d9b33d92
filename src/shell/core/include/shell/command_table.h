#pragma once
// The commands a page can reach under "plugin:<group>|<name>": each group, the shell's own and
// each plugin's, is one table of names and handlers, and the bridge routes through them.

#include <functional>
#include <span>
#include <string_view>

#include "shell/context.h"
#include "shell/invocation.h"

namespace shell {

class AppHandle;

// What a handler gets besides the invocation, which it answers.
struct CommandCall {
  const AppHandle& app;
  std::string_view caller_window;  // label of the invoking document's window
  const PluginScope& scope;        // the group's scope in the access table; empty for most
};

using CommandHandler = std::function<void(const CommandCall&, Invocation&)>;

struct Command {
  std::string_view name;  // "title" in "plugin:window|title"
  CommandHandler handler;
};

struct CommandGroup {
  std::string_view word;  // "window" in "plugin:window|title"
  std::span<const Command> commands;
};

// The handler of `name` in the group `word`, or nothing.
const Command* find_command(std::span<const CommandGroup> groups, std::string_view word,
                            std::string_view name) noexcept;

}  // namespace shell
