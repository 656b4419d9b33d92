#pragma once
// What the main window's page may invoke: the shell's default command groups and the
// opener's default set, for local documents of the window "main", resolved into the table
// the shell checks.

#include "shell/context.h"

namespace config {

inline constexpr const char* MAIN_WINDOW = "main";

shell::AccessTable make_access_table();

}  // namespace config
