#pragma once
// The largest drag message the shell takes, for window tests that drag a sound over it without
// making hundreds of megabytes. Only the test-only target puts this header on an include path.

#include <cstddef>

#include "shell/app.h"

namespace shell {

// Sets the limit on a drag message's file, as base64 text, for the application's views; returns
// the limit it replaces.
std::size_t set_drag_data_limit(const AppHandle& app, std::size_t limit);

}  // namespace shell
