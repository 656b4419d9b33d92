// Local storage written in one run of the program is there in the next.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/run_app.h"
#include "main_window_session.h"
#include "page_address.h"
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

}  // namespace
