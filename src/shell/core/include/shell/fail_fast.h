#pragma once
// The end of the process after a fatal error.

#include <string_view>

namespace shell {

// Writes the message line to stderr and ends the process at once: no unwinding,
// no exit handlers, no orderly close of windows.
[[noreturn]] void fail_fast(std::string_view message) noexcept;

}  // namespace shell
