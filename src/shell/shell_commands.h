#pragma once
// The shell's own command groups, addressed like plugins ("plugin:window|title"): the
// application, window and webview queries this shell can answer truthfully.

#include <string_view>

#include "shell/app.h"

namespace shell {

// Answers the command and gives true, or gives false when the shell has no such command.
// `caller_window` is the target unless the arguments name a window by `label`.
bool run_shell_command(const AppHandle& app, std::string_view caller_window, std::string_view group,
                       std::string_view command, Invocation& invocation);

}  // namespace shell
