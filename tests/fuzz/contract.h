#pragma once
// A broken contract stops the run like a crash, so libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace fuzz {

inline void contract(bool kept, const char* what,
                     std::source_location where = std::source_location::current()) {
  if (kept)
    return;
  std::fprintf(stderr, "contract broken: %s (%s:%u)\n", what, where.file_name(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace fuzz
