// Local storage written in one run of the program is there in the next.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/run_app.h"
#include "main_window_session.h"
#include "page_address.h"
#include "shell/gobject_ptr.h"
#include "shell/native.h"
#include "window_support.h"

namespace {

// Every run of the program shares the home of the test that started it.
const std::filesystem::path HOME = window_test::use_private_home();

struct ChildRun {
  shell::AppHandle app;
  std::string script;
  std::string result_file;
  bool started = false;
};

void record_and_close(GObject* view, GAsyncResult* result, gpointer data) {
  auto& run = *static_cast<ChildRun*>(data);
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  const shell::GObjectPtr<JSCValue> owned(value);
  const shell::GPtr<char> json(value ? jsc_value_to_json(value, 0) : nullptr);
  std::ofstream(run.result_file) << (json ? json.get() : "error");
  // As the user closes it: the shell's run ends the process.
  gtk_window_close(shell::native_window(run.app, "main"));
}

gboolean run_script_once_loaded(gpointer data) {
  auto& run = *static_cast<ChildRun*>(data);
  WebKitWebView* view = shell::native_webview(run.app, "main");
  if (view == nullptr || !window_test::loaded(view, test::PAGE_PATH)) {
    return G_SOURCE_CONTINUE;
  }
  webkit_web_view_evaluate_javascript(view, run.script.c_str(), -1, nullptr, nullptr, nullptr,
                                      record_and_close, &run);
  return G_SOURCE_REMOVE;
}

// One run of the program as run_app makes it: runs `script` once the page has loaded, writes
// its result to `result_file` and closes the window, which ends the process.
[[noreturn]] void run_program_once(const std::string& script, const std::string& result_file) {
  auto app = app::shell_builder().build(app::context_from_startup_thread());
  if (!app) {
    std::cerr << "the build failed: " << app.error().message << '\n';
    std::exit(1);
  }
  static ChildRun run{app->handle(), script, result_file};
  g_timeout_add(50, run_script_once_loaded, &run);
  app->run();
}

// Runs the program once in a process of its own; the script's result, or why there is none.
std::string run_program(const std::string& script) {
  static int runs = 0;
  const std::string result_file = (HOME / ("result-" + std::to_string(++runs))).string();
  // The child starts afresh instead of being forked from a process that already runs GTK.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_program_once(script, result_file), testing::ExitedWithCode(0), "");
  std::ostringstream result;
  result << std::ifstream(result_file).rdbuf();
  return result.str();
}

TEST(LocalStorage, SurvivesARestart) {
  REQUIRE_DISPLAY();
  const std::string read = "localStorage.getItem('pelvan-restart-check')";
  ASSERT_EQ(run_program(read), "null") << "the storage was not empty to begin with";
  EXPECT_EQ(run_program("localStorage.setItem('pelvan-restart-check', 'kept'); " + read),
            "\"kept\"");
  EXPECT_EQ(run_program(read), "\"kept\"");
}

// Runs of the program whose whole session ends with them, on a home of their own.
const std::filesystem::path SESSION_HOME = HOME / "session-end";

void start_own_session(gpointer) {
  setsid();
}

// Waits, a minute at most, for the process to end, and notices it at once, as a session's end
// would: polling would give WebKit's processes time to finish. The process is not reaped.
bool noticed_end(GPid pid) {
  const int end = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (end < 0)
    return false;
  pollfd event{end, POLLIN, 0};
  const bool ended = poll(&event, 1, 60'000) == 1;
  close(end);
  return ended;
}

// One run of the program (tests/window/program_run.cpp) as the only program of a login session:
// the page runs `body`, the window closes at once, and as soon as the program's process has
// ended, everything else of the session goes too (WebKit's processes among it), as at a logout.
// The page script's value, or why there is none.
std::string run_and_end_the_session(const std::string& body) {
  static int runs = 0;
  const std::filesystem::path result_file = SESSION_HOME / ("result-" + std::to_string(++runs));
  const auto env = window_test::environment_with_home(SESSION_HOME);
  const std::string program = PELVAN_BINARY_DIR "/tests/window/program_run";
  const gchar* argv[] = {program.c_str(), body.c_str(), result_file.c_str(), nullptr};
  GPid pid = 0;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), env.get(), G_SPAWN_DO_NOT_REAP_CHILD,
                     start_own_session, nullptr, &pid, nullptr))
    return "the program did not start";
  const bool ended = noticed_end(pid);
  // Only now reaped: until then the leader's pid names the session's process group.
  kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended)
    return "the program outlived its window";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the program ended with wait status " + std::to_string(status);
  std::ostringstream result;
  result << std::ifstream(result_file).rdbuf();
  return result.str();
}

// A logout right after the window closed, or a session bus that ends with the program
// (dbus-run-session): what the page stored just before closing is there at the next start.
TEST(LocalStorage, KeepsWhatThePageStoredWhenTheSessionEndsWithTheProgram) {
  REQUIRE_DISPLAY();
  constexpr int RUNS = 10;
  std::string stored = "null";  // what the previous run left
  for (int run = 1; run <= RUNS + 1; ++run) {
    const std::string mark = "\"run " + std::to_string(run) + "\"";
    const std::string found = run_and_end_the_session(
        "const before = localStorage.getItem('pelvan-session-end');"
        "localStorage.setItem('pelvan-session-end', " +
        mark + "); return before;");
    EXPECT_EQ(found, stored) << "the start after run " << run - 1;
    stored = mark;
  }
}

}  // namespace
