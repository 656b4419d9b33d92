// The generator page as a new user first meets it in the real window: the add-on script's
// desktop look on the set-up screen, checked in the page and on the screen, and the window as
// the desktop's launcher and dock see it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main_window_session.h"
#include "page_address.h"
#include "shell/icon.h"
#include "window_support.h"
// After gtest: X11 defines macros (None) that gtest uses as names.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

const auto HOME = window_test::use_private_home();

window_test::MainWindow* generator_page() {
  auto* main = window_test::open_main_window();
  if (main == nullptr)
    return nullptr;
  const bool ready = window_test::pump_until([&] {
    return window_test::loaded(main->view, test::PAGE_PATH) &&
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

// A key of the desktop entry that `cmake --install` installs, as the build wrote it.
std::string desktop_entry_value(const char* key) {
  const std::string entry = PELVAN_BINARY_DIR "/src/config/de.hollowfern.pelvansfx.desktop.in";
  const std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(),
                                                                   g_key_file_free);
  if (!g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr))
    return "no desktop entry at " + entry;
  shell::GPtr<gchar> value(
      g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
  return value ? value.get() : std::string("no ") + key + " in " + entry;
}

// The real executable as a launcher starts it, on a home of its own; ended when dropped.
class StartedProgram {
 public:
  StartedProgram() {
    const auto env = window_test::environment_with_home(HOME / "launched");
    const gchar* argv[] = {PELVAN_BINARY_DIR "/src/pelvan-sfx", nullptr};
    started_ = g_spawn_async(nullptr, const_cast<gchar**>(argv), env.get(),
                             G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, nullptr);
  }
  ~StartedProgram() {
    if (!started_)
      return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Its main window once shown; 0 when none appeared.
  Window window() const {
    const std::string found = started_ ? window_test::program_window(pid_) : "";
    return !found.empty() ? std::stoul(found) : 0;
  }

 private:
  bool started_ = false;
  GPid pid_ = 0;
};

// _NET_WM_ICON: width, height, then width × height ARGB pixels, for each size the window has.
std::vector<unsigned long> net_wm_icon(Display* display, Window xid) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                     XA_CARDINAL, &type, &format, &count, &after, &data);
  std::vector<unsigned long> icon;
  if (data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    icon.assign(values, values + count);
  }
  if (data != nullptr)
    XFree(data);
  return icon;
}

// The desktop finds the launcher entry, and with it the dock's icon, by the window's class on
// X11 and by the program name (the app id, WM_CLASS's first half) under Wayland.
TEST(DesktopLook, TheProgramsWindowNamesItsDesktopEntryAndCarriesTheIcon) {
  REQUIRE_DISPLAY();
  const std::string entry_class = desktop_entry_value("StartupWMClass");
  EXPECT_EQ(entry_class, "de.hollowfern.pelvansfx");

  const StartedProgram program;
  const Window xid = program.window();
  ASSERT_NE(xid, 0u) << "no window appeared";
  Display* display = gdk_x11_get_default_xdisplay();
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(display, xid, &hint), 0) << "the window has no WM_CLASS";
  const std::string name = hint.res_name ? hint.res_name : "";
  const std::string klass = hint.res_class ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(name, entry_class) << "WM_CLASS instance, the program name";
  EXPECT_EQ(klass, entry_class) << "WM_CLASS class";

  const auto icon = net_wm_icon(display, xid);
  const unsigned long edge = shell::icon_edge(shell::large_icon_metric());
  ASSERT_GE(icon.size(), 2u) << "the window has no _NET_WM_ICON";
  EXPECT_EQ(icon[0], edge);
  EXPECT_EQ(icon[1], edge);
  EXPECT_EQ(icon.size(), 2 + edge * edge) << "one image of the large-icon size";
}

}  // namespace
