#pragma once
// What the main window's page may invoke: the shell's default command groups and the
// opener's default set, for local documents of the window "main", resolved into the table
// the shell checks.

#include <string>
#include <vector>

#include "shell/context.h"

namespace config {

inline constexpr const char* MAIN_WINDOW = "main";

shell::AccessTable make_access_table();

// The granted commands this shell has no handler for ("plugin:tray|create", …): invoked, they
// pass the table and are answered command-not-found. The page uses none of them; they stay
// granted because the table is data fixed at build time, the shell's default sets as a whole.
std::vector<std::string> granted_without_handler();

}  // namespace config
