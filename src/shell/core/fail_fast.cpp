#include "shell/fail_fast.h"

#include <unistd.h>

#include <cstdlib>

namespace shell {

void fail_fast(std::string_view message) noexcept {
  // write(2) rather than iostreams: nothing may be flushed, unwound or run at exit.
  std::string_view rest = message;
  const char newline = '\n';
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0)
      break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, &newline, 1);
  std::abort();
}

}  // namespace shell
