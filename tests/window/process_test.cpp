// The real pelvan-sfx as a user starts and ends it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_app.h"
#include "window_support.h"

namespace {

// Set during static initialisation, so the home variables are in place before a test starts the
// program and children inherit them.
const std::filesystem::path HOME = window_test::use_private_home();
const std::string PROGRAM = PELVAN_BINARY_DIR "/src/pelvan-sfx";

// Serves as the child setup of both spawns, where it runs after the fork and before the program is
// loaded, so the test's own limit stays as it was. With both limits at 0, an expected abort leaves
// no core file.
void no_core_dump(gpointer) {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// A null text counts as empty, so captured output can be passed on even when the spawn gave none.
std::vector<std::string> lines_starting_with(const char* text, std::string_view prefix) {
  std::vector<std::string> found;
  std::istringstream lines(text ? text : "");
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix))
      found.push_back(line);
  }
  return found;
}

TEST(Process, ClosingTheWindowEndsTheProcessWithStatusZero) {
  REQUIRE_DISPLAY();
  const gchar* argv[] = {PROGRAM.c_str(), nullptr};
  GPid pid = 0;
  // Without the do-not-reap flag GLib would detach the child, and the waitpid below could not
  // fetch its status.
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                            no_core_dump, nullptr, &pid, nullptr));
  const std::string found = window_test::program_window(pid);
  ASSERT_FALSE(found.empty()) << "no window appeared";

  window_test::close_through_window_manager(found);
  int status = 0;
  const bool ended = window_test::pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  // Killed only while it has not been reaped: after a successful waitpid the id may belong to
  // another process.
  if (!ended)
    kill(pid, SIGKILL);
  ASSERT_TRUE(ended) << "the process outlived its window";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Process, WithoutADisplayWritesTheFatalLineAndAborts) {
  gchar** env = g_get_environ();
  // Each call consumes the array and returns the one to use next, so the result has to be stored
  // back. Only this copy loses the variables; the test keeps its display.
  env = g_environ_unsetenv(env, "DISPLAY");
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  const gchar* argv[] = {PROGRAM.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  int status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT,
                                no_core_dump, nullptr, &out, &err, &status, nullptr);
  g_strfreev(env);
  // Owned before the assertion, which returns from the test when it fails.
  const shell::GPtr<gchar> own_out(out);
  const shell::GPtr<gchar> own_err(err);
  ASSERT_TRUE(ran);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT)
      << "wait status " << status << ": not an abort";
  const auto fatal = lines_starting_with(err, "Pelvan App konnte nicht gestartet werden: ");
  EXPECT_EQ(fatal.size(), 1u) << "standard error was:\n" << (err ? err : "");
  if (!fatal.empty()) {
    // The prefix is 42 bytes long, so a line of exactly 42 would carry no reason after it.
    EXPECT_GT(fatal.front().size(), 42u) << "the line names no reason";
  }
}

shell::Result<void> refuse_setup(shell::AppHandle) {
  return shell::fail(shell::ErrorKind::failed, "the window was refused");
}

// The program's builder, but with a setup hook that fails.
[[noreturn]] void run_with_a_failing_setup_hook() {
  no_core_dump(nullptr);
  auto app = app::shell_builder().setup(refuse_setup).build(app::context_from_startup_thread());
  if (!app) {
    std::cerr << "the build failed: " << app.error().message << '\n';
    // An ordinary exit, not SIGABRT, so a failed build cannot pass for the abort the test expects.
    std::exit(1);
  }
  app->run();
}

TEST(Process, AFailingSetupHookWritesTheFatalLineAndAborts) {
  REQUIRE_DISPLAY();
  // The child starts afresh instead of being forked from a process that already runs GTK.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto fatal_lines = [](const std::string& err) {
    return lines_starting_with(err.c_str(), "Failed to setup app: ");
  };
  // The matcher sees the child's whole standard error; filtering by prefix first lets other output
  // through, while ElementsAre still demands exactly one fatal line.
  EXPECT_EXIT(run_with_a_failing_setup_hook(), testing::KilledBySignal(SIGABRT),
              testing::ResultOf(
                  fatal_lines,
                  testing::ElementsAre("Failed to setup app: error encountered during setup hook: "
                                       "the window was refused")));
}

}  // namespace
