#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace shell {

// Runs `body` on a new thread named `name` whose stack is reserved at `stack_bytes`, and
// waits for it to end. Fails, with the system's text, only when the thread cannot be made.
std::expected<void, std::string> run_on_joined_thread(const std::string& name,
                                                      std::size_t stack_bytes,
                                                      std::function<void()> body);

}  // namespace shell
