#pragma once
// The program's one window, as the setup hook makes it.

#include "shell/app.h"

namespace app {

// The setup hook: opens the one window, "main", on the start page.
shell::Result<void> setup_main_window(shell::AppHandle app);

}  // namespace app
