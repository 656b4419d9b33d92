#pragma once
// A thread with a stack size of its own, waited for by its caller.

#include <cstddef>
#include <functional>
#include <string>

#include "shell/error.h"

namespace shell {

// Runs `body` on a new thread named `name` whose stack is reserved at `stack_bytes`, and
// waits for it to end. Fails, with the system's text, only when the thread cannot be made.
Result<void> run_on_joined_thread(const std::string& name, std::size_t stack_bytes,
                                  std::function<void()> body);

}  // namespace shell
