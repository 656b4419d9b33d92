// One run of the program as run_app makes it, with a page script for the test that starts it:
//   program_run <async function body> <result file>
// Once the generator page has loaded, the body runs in the main window; its value (as JSON, or
// "error: <message>") goes to the result file, and then the window is closed as the user closes
// it, unless the user closed it first. The process ends the way the program's does.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/run_app.h"
#include "main_window_session.h"
#include "page_address.h"
#include "shell/gobject_ptr.h"
#include "shell/native.h"

namespace {

struct Run {
  shell::AppHandle app;
  std::string body;
  std::string result_file;
};

void record_and_close(GObject* view, GAsyncResult* result, gpointer data) {
  const auto& run = *static_cast<const Run*>(data);
  GError* raw = nullptr;
  const shell::GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  const shell::GErrorPtr error(raw);
  const shell::GPtr<char> json(value ? jsc_value_to_json(value.get(), 0) : nullptr);
  std::ofstream(run.result_file) << (json    ? json.get()
                                     : error ? std::string("error: ") + error->message
                                             : std::string("undefined"));
  // The user may have closed it first, which ends a body that was still running.
  if (GtkWindow* window = shell::native_window(run.app, "main"))
    gtk_window_close(window);
}

gboolean run_once_loaded(gpointer data) {
  const auto& run = *static_cast<const Run*>(data);
  WebKitWebView* view = shell::native_webview(run.app, "main");
  if (view == nullptr || !window_test::loaded(view, test::PAGE_PATH))
    return G_SOURCE_CONTINUE;
  webkit_web_view_call_async_javascript_function(view, run.body.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, record_and_close, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <async function body> <result file>\n", argv[0]);
    return 2;
  }
  auto app = app::shell_builder().build(app::context_from_startup_thread());
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
    return 1;
  }
  static Run run{app->handle(), argv[1], argv[2]};
  g_timeout_add(50, run_once_loaded, &run);
  app->run();
}
