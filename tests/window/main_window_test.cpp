// The main window as a user meets it: title, size, the start page's forward.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window_session.h"
#include "page_address.h"
#include "window_support.h"

namespace {

using window_test::open_main_window;

// Set during static initialization, so the home is in place before any test body opens the window.
const auto HOME = window_test::use_private_home();

// Measures the view and not the toplevel, so the sizes expected below are those of the page area.
int webview_width(const window_test::MainWindow& main) {
  return gtk_widget_get_allocated_width(GTK_WIDGET(main.view));
}
int webview_height(const window_test::MainWindow& main) {
  return gtk_widget_get_allocated_height(GTK_WIDGET(main.view));
}

bool maximized(const window_test::MainWindow& main) {
  // GDK learns this state from window manager events, so a change shows only after the main loop
  // has run; hence the waits around it.
  return (gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(main.window))) &
          GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

TEST(MainWindow, IsTitledWithTheProductName) {
  REQUIRE_DISPLAY();
  auto* main = open_main_window();
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(gtk_window_get_title(main->window), "Pelvan SFX");
  ASSERT_TRUE(
      window_test::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main->window)); }));
  // What the window manager shows, not only what GTK holds.
  const std::string name =
      window_test::run_command({"xprop", "-id", window_test::xid_of(main->window), "_NET_WM_NAME"});
  // xprop prints the title in quotes, and searching with them makes a longer title fail too.
  EXPECT_NE(name.find("\"Pelvan SFX\""), std::string::npos) << name;
}

TEST(MainWindow, OpensMaximizedAndRestoresTo1440x900) {
  REQUIRE_DISPLAY();
  auto* main = open_main_window();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(window_test::pump_until([&] { return maximized(*main); }))
      << "the window manager never maximized the window";

  gtk_window_unmaximize(main->window);
  EXPECT_TRUE(window_test::pump_until([&] {
    // The state and the new size can arrive in different turns of the main loop, so all three are
    // awaited together.
    return !maximized(*main) && webview_width(*main) == 1440 && webview_height(*main) == 900;
  })) << "restored to "
      << webview_width(*main) << "x" << webview_height(*main);
}

TEST(MainWindow, CannotBeMadeSmallerThan960x600) {
  REQUIRE_DISPLAY();
  auto* main = open_main_window();
  ASSERT_NE(main, nullptr);
  // The window is shared, so whether it is still maximized depends on the tests that ran before in
  // this process.
  if (maximized(*main)) {
    gtk_window_unmaximize(main->window);
    ASSERT_TRUE(window_test::pump_until([&] { return !maximized(*main); }));
  }
  const int width = webview_width(*main);
  const int height = webview_height(*main);
  // Makes sure that asking for a width of 400 really is a request to shrink.
  ASSERT_GT(width, 400);

  // Another client asks for less, as a user's drag through the window manager would.
  window_test::run_command(
      {"xdotool", "windowsize", window_test::xid_of(main->window), "400", "300"});
  ASSERT_TRUE(window_test::pump_until([&] {
    return webview_width(*main) != width || webview_height(*main) != height;
  })) << "the window manager never resized the window";
  // The wait ends at the first change of either side; this handles the events still pending before
  // the final size is compared.
  window_test::pump_pending();
  EXPECT_EQ(webview_width(*main), 960);
  EXPECT_EQ(webview_height(*main), 600);
}

TEST(MainWindow, EndsOnTheGeneratorPageAfterTheStartPageForward) {
  REQUIRE_DISPLAY();
  auto* main = open_main_window();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(window_test::pump_until([&] {
    return window_test::loaded(main->view, test::PAGE_PATH);
  })) << "the view is on "
      << window_test::uri_of(main->view);
  // The wait above matches only the end of the address, so the whole of it is compared here, and
  // then once more as the page itself sees it.
  EXPECT_EQ(window_test::uri_of(main->view), test::PAGE_URL);
  EXPECT_EQ(window_test::eval_js(main->view, "location.href"),
            "\"" + std::string(test::PAGE_URL) + "\"");
}

struct ZoomInput {
  const char* name;
  std::vector<std::string> xdotool;  // arguments after "xdotool"
  // Chooses which counter of the tally shows that the input has arrived: scrolls or key presses.
  bool scroll;
};

TEST(MainWindow, ZoomStaysAt100PercentUnderCtrlWithKeysAndWheel) {
  REQUIRE_DISPLAY();
  auto* main = open_main_window();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(
      window_test::pump_until([&] { return window_test::loaded(main->view, test::PAGE_PATH); }));
  const std::string xid = window_test::xid_of(main->window);
  // Key presses go to the active window, and --sync holds the command until this one is active.
  window_test::run_command({"xdotool", "windowactivate", "--sync", xid});
  // Wheel events go to the window under the pointer, so it has to rest inside this one.
  window_test::run_command({"xdotool", "mousemove", "--window", xid, "300", "300"});
  // innerWidth is in CSS pixels and shrinks as the page is zoomed in: a view 1440 wide would
  // report 960 at 150 percent.
  const std::string width = window_test::eval_js(main->view, "window.innerWidth");

  // X11 reports the wheel as buttons 4 (up) and 5 (down), and Ctrl is held down around the click.
  const std::vector<ZoomInput> inputs = {
      {"Ctrl+plus", {"key", "ctrl+plus"}, false},
      {"Ctrl+equal", {"key", "ctrl+equal"}, false},
      {"Ctrl+keypad plus", {"key", "ctrl+KP_Add"}, false},
      {"Ctrl+minus", {"key", "ctrl+minus"}, false},
      {"Ctrl+wheel up", {"keydown", "ctrl", "click", "4", "keyup", "ctrl"}, true},
      {"Ctrl+wheel down", {"keydown", "ctrl", "click", "5", "keyup", "ctrl"}, true},
  };
  for (const ZoomInput& input : inputs) {
    SCOPED_TRACE(input.name);
    // A fresh tally for each input, so an earlier one cannot satisfy the wait below.
    window_test::InputTally tally;
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), input.xdotool.begin(), input.xdotool.end());
    window_test::run_command(command);
    // Without this wait, an unchanged width could simply mean that the input had not arrived yet.
    ASSERT_TRUE(window_test::pump_until([&] {
      return (input.scroll ? tally.ctrl_scrolls : tally.ctrl_keys) > 0;
    })) << "the input never reached the window";
    // A round trip through the page: whatever the input did has been applied by now.
    EXPECT_EQ(window_test::eval_js(main->view, "window.innerWidth"), width);
    EXPECT_EQ(webkit_web_view_get_zoom_level(main->view), 1.0);
  }

  // Whatever else would change the zoom level (a pinch, a future engine shortcut).
  webkit_web_view_set_zoom_level(main->view, 1.5);
  // Read right after the call with no pumping between, so the level has to be put back before the
  // setter returns.
  EXPECT_EQ(webkit_web_view_get_zoom_level(main->view), 1.0);
  EXPECT_EQ(window_test::eval_js(main->view, "window.innerWidth"), width);
}

TEST(MainWindow, DeveloperToolsCannotBeOpened) {
  REQUIRE_DISPLAY();
  auto* main = open_main_window();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(
      window_test::pump_until([&] { return window_test::loaded(main->view, test::PAGE_PATH); }));
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(main->view);
  bool opened = false;
  // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  const auto noted = +[](WebKitWebInspector*, gpointer data) -> gboolean {
    *static_cast<bool*>(data) = true;
    // FALSE lets the signal go on to other handlers, so the test watches without blocking the
    // inspector itself.
    return FALSE;
  };
  // The inspector can come up in a window of its own or attached to the view, so both signals are
  // noted.
  g_signal_connect(inspector, "open-window", G_CALLBACK(noted), &opened);
  g_signal_connect(inspector, "attach", G_CALLBACK(noted), &opened);

  // Every way to the tools (a shortcut, a menu entry) ends in this request.
  webkit_web_inspector_show(inspector);
  // A round trip through the web process: an opening inspector would have shown by now.
  window_test::eval_js(main->view, "1");
  window_test::pump_pending();
  EXPECT_FALSE(opened);
  // Checked besides the signals: an inspector that is showing has a web view of its own.
  EXPECT_EQ(webkit_web_inspector_get_web_view(inspector), nullptr);
}

}  // namespace
