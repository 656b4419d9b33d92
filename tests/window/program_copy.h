#pragma once
// Another copy of the program (tests/window/program_run.cpp) beside the test's own process,
// started by the test and ended by its id. What it writes to standard error goes to a file of
// its own.

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace window_test {

// How long another copy of the program may take to show its page or to end: a web engine's
// processes start slowly on a loaded machine.
constexpr std::chrono::seconds PROGRAM_LIMIT{180};

class ProgramCopy {
 public:
  // Runs `body` in its page once loaded, then closes its window; on `home` when one is given,
  // else on the test's own.
  explicit ProgramCopy(const std::string& body, const std::filesystem::path& home = {});
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  GPid pid() const { return pid_; }
  // True once the process has ended with status 0.
  bool ended();
  // The time from now until the process has ended with status 0, nothing when it did not.
  std::optional<std::chrono::duration<double>> time_to_end();
  // The page script's value as JSON, "" before there is one.
  std::string result() const;
  // What it wrote to standard error so far.
  std::string errors() const;
  // The X window id of its main window once shown, "" when none showed.
  std::string window() const;

 private:
  std::filesystem::path folder_;
  GPid pid_ = 0;
};

}  // namespace window_test
