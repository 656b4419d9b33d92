/*
 * Finds a command by its group's word and then by its name, with nullptr for an unknown word or
 * name.
 */
#include "shell/command_table.h"

#include <algorithm>

namespace shell {

const Command* find_command(std::span<const CommandGroup> groups, std::string_view word,
                            std::string_view name) noexcept {
  for (const CommandGroup& group : groups) {
    if (group.word != word)
      continue;
    const auto found = std::find_if(group.commands.begin(), group.commands.end(),
                                    [&](const Command& command) { return command.name == name; });
    // The first group with this word decides; a later one with the same word is not searched.
    return found == group.commands.end() ? nullptr : &*found;
  }
  return nullptr;
}

}  // namespace shell
