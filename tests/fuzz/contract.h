#pragma once
// A broken contract stops the run like a crash, so libFuzzer keeps the input that broke it.
//
// With PELVAN_FUZZ_KEEP_GOING=<folder> (tests/fuzz/run.sh's long run) it does not: the smallest
// input that broke each contract is kept there as contract-<what>, each process adds how many
// inputs broke it to <folder>/counts, and fuzzing goes on, so that one known fault does not end a
// long run. Each target defines fuzz_one() instead of LLVMFuzzerTestOneInput.

#include <sys/stat.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <source_location>
#include <span>
#include <string>

int fuzz_one(const std::uint8_t* data, std::size_t size);

namespace fuzz {

struct Run {
  std::span<const std::uint8_t> input;
  const char* keep_going = std::getenv("PELVAN_FUZZ_KEEP_GOING");
  std::map<std::string, unsigned long> broken;  // inputs that broke each contract
  std::set<std::string> broken_by_input;        // contracts the current input broke

  ~Run() {
    if (!keep_going || broken.empty())
      return;
    if (std::FILE* out = std::fopen((std::string(keep_going) + "/counts").c_str(), "a")) {
      for (const auto& [what, count] : broken)
        std::fprintf(out, "%lu\t%s\n", count, what.c_str());
      std::fclose(out);
    }
  }
};

inline Run& run() {
  static Run state;
  return state;
}

inline std::string file_name(const char* what) {
  std::string name = "contract-";
  for (const char* c = what; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
  return name;
}

// Keeps the input when it is the smallest seen for this contract.
inline void keep_input(const char* what) {
  const std::string path = std::string(run().keep_going) + "/" + file_name(what);
  struct stat known {};
  if (::stat(path.c_str(), &known) == 0 &&
      static_cast<std::size_t>(known.st_size) <= run().input.size())
    return;
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(run().input.data(), 1, run().input.size(), out);
    std::fclose(out);
  }
}

// True when kept; a caller that cannot go on without the contract returns on false.
inline bool contract(bool kept, const char* what,
                     std::source_location where = std::source_location::current()) {
  if (kept)
    return true;
  if (run().keep_going) {
    if (!run().broken_by_input.insert(what).second)
      return false;
    if (run().broken[what]++ == 0)
      std::fprintf(stderr, "contract broken: %s (%s:%u)\n", what, where.file_name(),
                   static_cast<unsigned>(where.line()));
    keep_input(what);
    return false;
  }
  std::fprintf(stderr, "contract broken: %s (%s:%u)\n", what, where.file_name(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run().input = {data, size};
  fuzz::run().broken_by_input.clear();
  return fuzz_one(data, size);
}
