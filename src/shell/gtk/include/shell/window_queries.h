#pragma once
// The shell's own command groups, addressed like plugins ("plugin:window|title"): the
// application, window and webview queries this shell can answer truthfully.

#include <span>

#include "shell/command_table.h"

namespace shell {

// "app", "window" and "webview". A window command is about the caller's own window unless
// the arguments name one by `label`.
std::span<const CommandGroup> query_groups();

}  // namespace shell
