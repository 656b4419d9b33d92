#pragma once
#include <expected>

#include "shell/app.h"

namespace app {

// The setup hook: opens the one window, "main", on the start page.
std::expected<void, shell::Error> setup_main_window(shell::AppHandle app);

}  // namespace app
