// The generator page as a new user first meets it in the real window: the add-on script's
// desktop look on the set-up screen, checked in the page and on the screen.

#include <gtest/gtest.h>

#include <string>

#include "main_window_session.h"
#include "window_support.h"

namespace {

const auto HOME = window_test::use_private_home();

window_test::MainWindow* generator_page() {
  auto* main = window_test::open_main_window();
  if (main == nullptr)
    return nullptr;
  const bool ready = window_test::pump_until([&] {
    return window_test::loaded(main->view, "/pelvan-sfx/index.html") &&
           window_test::eval_js(main->view, "document.readyState") == "\"complete\"";
  });
  EXPECT_TRUE(ready) << "the view is on " << window_test::uri_of(main->view);
  return ready ? main : nullptr;
}

struct Probe {
  const char* what;
  const char* script;
  const char* expected;
};

TEST(DesktopLook, FirstStartShowsTheWindowsEditionOfTheSetUpScreen) {
  REQUIRE_DISPLAY();
  auto* main = generator_page();
  ASSERT_NE(main, nullptr);
  const Probe probes[] = {
      {"edition chip", "document.getElementById('edition').textContent", "\"Windows · 1.0.0\""},
      {"footer line", "document.getElementById('ver').textContent",
       "\"Version 1.0.0 · Windows · Final Cut Pro\""},
      {"back bar", "getComputedStyle(document.querySelector('.back')).display", "\"none\""},
      {"mock buttons", "document.querySelector('.tb .l').getBoundingClientRect().width", "0"},
      {"set-up screen", "document.getElementById('setup').hidden", "false"},
      {"generator", "document.getElementById('app').hidden", "true"},
      {"flip logos", "document.querySelectorAll('.hfl').length", "1"},
      {"frame edge to edge",
       "(() => { const r = document.querySelector('.win').getBoundingClientRect();"
       " return [r.left, r.top, r.width - innerWidth, getComputedStyle(document.querySelector("
       "'.win')).borderTopLeftRadius]; })()",
       "[0,0,0,\"0px\"]"},
      {"footer at the bottom",
       "document.querySelector('.f').getBoundingClientRect().bottom === innerHeight", "true"},
  };
  for (const auto& p : probes)
    EXPECT_EQ(window_test::eval_js(main->view, p.script), p.expected) << p.what;
}

// Corners of the rendered view: a rounded or inset frame would show the page's dark
// background there instead of the title bar and the window colour.
TEST(DesktopLook, TheFrameReachesEveryCornerOfTheView) {
  REQUIRE_DISPLAY();
  auto* main = generator_page();
  ASSERT_NE(main, nullptr);
  // The visible part of the page as the webview renders it now, the look included.
  struct Snapshot {
    bool done = false;
    shell::GObjectPtr<GdkPixbuf> pixbuf;
  } snap;
  webkit_web_view_get_snapshot(
      main->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Snapshot*>(data);
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (surface != nullptr) {
          s->pixbuf.reset(gdk_pixbuf_get_from_surface(surface, 0, 0,
                                                      cairo_image_surface_get_width(surface),
                                                      cairo_image_surface_get_height(surface)));
          cairo_surface_destroy(surface);
        }
        s->done = true;
      },
      &snap);
  ASSERT_TRUE(window_test::pump_until([&] { return snap.done; }));
  const auto& shot = snap.pixbuf;
  ASSERT_NE(shot, nullptr);
  const std::string png = std::string(PELVAN_BINARY_DIR) + "/tests/window/desktop_look.png";
  gdk_pixbuf_save(shot.get(), png.c_str(), "png", nullptr, nullptr);

  const int w = gdk_pixbuf_get_width(shot.get());
  const int h = gdk_pixbuf_get_height(shot.get());
  const auto pixel = [&](int x, int y) {
    const guchar* p = gdk_pixbuf_read_pixels(shot.get()) +
                      y * gdk_pixbuf_get_rowstride(shot.get()) +
                      x * gdk_pixbuf_get_n_channels(shot.get());
    return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
  };
  // The title bar's vertical gradient runs from #2A2A2D to #232326.
  const auto title_bar = [](unsigned rgb) {
    const unsigned r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r >= 0x23 && r <= 0x2A && g >= 0x23 && g <= 0x2A && b >= 0x26 && b <= 0x2D;
  };
  EXPECT_TRUE(title_bar(pixel(0, 0))) << std::hex << pixel(0, 0) << " (see " << png << ")";
  EXPECT_TRUE(title_bar(pixel(w - 1, 0))) << std::hex << pixel(w - 1, 0);
  EXPECT_EQ(pixel(0, h - 1), 0x1C1C1Eu) << std::hex << pixel(0, h - 1);
  EXPECT_EQ(pixel(w - 1, h - 1), 0x1C1C1Eu) << std::hex << pixel(w - 1, h - 1);
}

}  // namespace
