#pragma once
// The program's start: the shell's settings, the context from the start-up thread, the run.

#include "shell/app.h"

namespace app {

// The shell builder with the program's three settings: the opener plugin, the command
// handler and the setup hook.
shell::Builder shell_builder();

// The application context, built on a start-up thread whose stack is reserved at 8 MiB
// while the calling thread waits for it.
shell::Context context_from_startup_thread();

// Assembles the shell, builds the application and runs it. Ends the process: status 0 after
// the last window has closed, or a fatal end.
[[noreturn]] void run_app();

}  // namespace app
