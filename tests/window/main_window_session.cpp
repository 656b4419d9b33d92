/*
 * Builds the real application for the tests and drives its window from outside. open_main_window()
 * keeps one session for the whole process, and the other functions take the window or view from
 * it. A click starts as a page expression, becomes page coordinates through a script, then window
 * coordinates through GTK, and ends as arguments of an xdotool command.
 */
#include "main_window_session.h"

#include <gtest/gtest.h>
// After gtest: X11 defines macros (None) that gtest uses as names.
#include <gdk/gdkx.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/run_app.h"
#include "shell/native.h"
#include "window_support.h"

namespace window_test {

MainWindow* open_main_window() {
  // Lives until the process ends, so later tests get the same window in whatever state the earlier
  // ones left it.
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
  // Taken before the move below: the braces are evaluated from left to right, so by the time the
  // window and view are looked up, `app` has already been moved from.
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
  // The widget has to be realized, as it has no GdkWindow before that.
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

namespace {

// Where the pointer clicks the page element `element` (scrolled into view first), in the
// window's coordinates, at `across` of its width and half its height; none without a place.
std::optional<std::pair<int, int>> spot_of(const MainWindow& main, const std::string& element,
                                           double across, std::string& why) {
  // `why` holds the raw answer of the page, which is the coordinates on success and the
  // explanation for the caller otherwise.
  why = eval_js(main.view, "(() => { const e = (" + element +
                               "); e.scrollIntoView({ block: 'nearest' });"
                               " const r = e.getBoundingClientRect();"
                               " return Math.round(r.left + r.width * " +
                               std::to_string(across) +
                               ") + ' ' + Math.round(r.top + r.height / 2);"
                               " })()");
  int page_x = 0;
  int page_y = 0;
  // The answer is a quoted string such as "120 45", quotes included; anything that does not yield
  // both numbers counts as no place.
  if (std::sscanf(why.c_str(), "\"%d %d\"", &page_x, &page_y) != 2)
    return std::nullopt;
  int x = 0;
  int y = 0;
  // Page coordinates start at the view's corner, so the view's offset inside the window has to be
  // added. This takes one page pixel as one widget pixel, which holds at zoom level 1.
  gtk_widget_translate_coordinates(GTK_WIDGET(main.view), GTK_WIDGET(main.window), page_x, page_y,
                                   &x, &y);
  return std::pair(x, y);
}

}  // namespace

::testing::AssertionResult click_element(const MainWindow& main, const std::string& element,
                                         int button, double across) {
  return click_elements(main, {{element, across}}, button);
}

::testing::AssertionResult click_elements(const MainWindow& main,
                                          const std::vector<std::pair<std::string, double>>& spots,
                                          int button) {
  std::vector<std::string> command = {"xdotool"};
  // Every spot is measured before the pointer moves, so an element without a place fails the call
  // before any click. The elements must keep their places while the others are scrolled into view
  // and clicked.
  for (const auto& [element, across] : spots) {
    std::string why;
    const auto spot = spot_of(main, element, across, why);
    if (!spot)
      return ::testing::AssertionFailure() << element << " has no place on the page: " << why;
    // xdotool runs chained commands in order, so two spots become one call: move, click, move,
    // click.
    command.insert(command.end(),
                   {"mousemove", "--window", xid_of(main.window), std::to_string(spot->first),
                    std::to_string(spot->second), "click", std::to_string(button)});
  }
  // Success says only that the command was issued; a caller that needs the effect has to wait for
  // it.
  run_command(command);
  return ::testing::AssertionSuccess();
}

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

bool loaded(WebKitWebView* view, std::string_view suffix) {
  const char* uri = webkit_web_view_get_uri(view);
  // The null check comes before the string_view, which must not be built from a null pointer.
  return !webkit_web_view_is_loading(view) && uri != nullptr &&
         std::string_view(uri).ends_with(suffix);
}

}  // namespace window_test
