#include "main_window_session.h"

#include <gtest/gtest.h>
// After gtest: X11 defines macros (None) that gtest uses as names.
#include <gdk/gdkx.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/run_app.h"
#include "shell/native.h"
#include "window_support.h"

namespace window_test {

MainWindow* open_main_window() {
  static std::unique_ptr<MainWindow> session;
  if (session)
    return session.get();
  auto app = app::shell_builder().build(app::context_from_startup_thread());
  if (!app) {
    ADD_FAILURE() << "build failed: " << app.error().message;
    return nullptr;
  }
  if (auto done = app::setup_main_window(app->handle()); !done) {
    ADD_FAILURE() << "setup hook failed: " << done.error().message;
    return nullptr;
  }
  const shell::AppHandle handle = app->handle();
  session =
      std::make_unique<MainWindow>(MainWindow{std::move(*app), shell::native_window(handle, "main"),
                                              shell::native_webview(handle, "main")});
  if (session->window == nullptr || session->view == nullptr) {
    ADD_FAILURE() << "no window labelled \"main\"";
    return nullptr;
  }
  return session.get();
}

std::string xid_of(GtkWindow* window) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

::testing::AssertionResult click_element(const MainWindow& main, const std::string& element,
                                         int button, double across) {
  const std::string middle = eval_js(main.view, "(() => { const e = (" + element +
                                                    "); e.scrollIntoView({ block: 'nearest' });"
                                                    " const r = e.getBoundingClientRect();"
                                                    " return Math.round(r.left + r.width * " +
                                                    std::to_string(across) +
                                                    ") + ' ' + Math.round(r.top + r.height / 2);"
                                                    " })()");
  int page_x = 0;
  int page_y = 0;
  if (std::sscanf(middle.c_str(), "\"%d %d\"", &page_x, &page_y) != 2)
    return ::testing::AssertionFailure() << element << " has no place on the page: " << middle;
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(main.view), GTK_WIDGET(main.window), page_x, page_y,
                                   &x, &y);
  run_command({"xdotool", "mousemove", "--window", xid_of(main.window), std::to_string(x),
               std::to_string(y), "click", std::to_string(button)});
  return ::testing::AssertionSuccess();
}

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

bool loaded(WebKitWebView* view, std::string_view suffix) {
  const char* uri = webkit_web_view_get_uri(view);
  return !webkit_web_view_is_loading(view) && uri != nullptr &&
         std::string_view(uri).ends_with(suffix);
}

}  // namespace window_test
