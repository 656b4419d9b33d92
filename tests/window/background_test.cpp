// Before the page has painted, the main window shows #1C1C1E, never white.

#include <gtest/gtest.h>

#include <string>

#include "main_window_session.h"
#include "window_support.h"

namespace {

const auto HOME = window_test::use_private_home();
constexpr unsigned BACKGROUND = 0x1C1C1E;
constexpr const char* PAGE_WITHOUT_BACKGROUND =
    "<!doctype html><p style='color:#1C1C1E;font:bold 40px sans-serif'>A page that paints no "
    "background of its own</p>";

struct FirstFrame {
  GtkWidget* window;
  shell::GObjectPtr<GdkPixbuf> shot;
};

// Right after GTK has drawn the window's first frame, long before a web process could have
// painted the start page into it.
void shoot_first_frame(GdkFrameClock* clock, gpointer data) {
  auto& frame = *static_cast<FirstFrame*>(data);
  if (frame.shot || !gtk_widget_get_mapped(frame.window))
    return;
  frame.shot = window_test::screenshot(frame.window);
  g_signal_handlers_disconnect_by_data(clock, data);
}

void watch_first_frame(GtkWidget* window, gpointer data) {
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(shoot_first_frame),
                   data);
}

TEST(MainWindowBackground, IsDarkBeforeThePagePaints) {
  REQUIRE_DISPLAY();
  // The first frame must not be missed: watch for it before the loop runs at all.
  FirstFrame first{nullptr, nullptr};
  auto* main = window_test::open_main_window();
  ASSERT_NE(main, nullptr);
  first.window = GTK_WIDGET(main->window);
  if (gtk_widget_get_realized(first.window)) {
    watch_first_frame(first.window, &first);
  } else {
    g_signal_connect(first.window, "realize", G_CALLBACK(watch_first_frame), &first);
  }
  ASSERT_TRUE(window_test::pump_until([&] { return first.shot != nullptr; }));
  EXPECT_EQ(window_test::pixels_other_than(first.shot.get(), BACKGROUND),
            std::vector<std::string>{});

  // A document without a background of its own shows the webview's.
  bool finished = false;
  g_signal_connect(main->view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED)
                       *static_cast<bool*>(data) = true;
                   }),
                   &finished);
  // Text in the background colour itself: the page becomes visible (WebKit shows nothing of a
  // page before it has something to show), yet every pixel is the background's, wherever
  // the glyphs' edges blend into it, exactly when that background is right.
  webkit_web_view_load_html(main->view, PAGE_WITHOUT_BACKGROUND, "about:blank");
  ASSERT_TRUE(window_test::pump_until([&] { return finished; }));
  window_test::await_js(
      main->view, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));");
  window_test::pump_pending();
  const auto blank = window_test::screenshot(first.window);
  EXPECT_EQ(window_test::pixels_other_than(blank.get(), BACKGROUND), std::vector<std::string>{});
}

}  // namespace
