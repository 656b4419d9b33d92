#pragma once
// What the window tests share: a private per-process home, a display check, a main-loop pump,
// page scripts, screenshots and the X calls a user's window manager would make.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/gobject_ptr.h"

namespace window_test {

// A fresh HOME with its XDG data, cache and config folders, set for this process and the
// processes it starts; a test process that one of them starts again (an exit test's child)
// gets the same one. Call before anything touches GLib's user folders.
std::filesystem::path use_private_home();
// The same with a given folder, so a second process can start where a first one ended.
std::filesystem::path use_home(const std::filesystem::path& home);

// This process's environment with HOME and the XDG data, cache and config folders under `home`
// (created), for a program started on a home of its own.
pelvan::Handle<gchar*, g_strfreev> environment_with_home(const std::filesystem::path& home);

// True when an X display is there. Without one the test fails in CI and is skipped elsewhere
// (the caller passes GTEST_SKIP's condition on).
bool display_available();

// Runs the main loop until `done` answers true; false when `limit` passed first.
bool pump_until(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(60));
// Runs the main loop for pending work only.
void pump_pending();

// The result of `script` in the view's main frame as JSON text, or "error: <message>".
std::string eval_js(WebKitWebView* view, const std::string& script);

// Runs `body` as an async function in the main frame and waits for it to settle; its result
// as JSON text, or "error: <message>".
std::string await_js(WebKitWebView* view, const std::string& body);

// The pixels of `widget`'s window area as the X server shows them.
shell::GObjectPtr<GdkPixbuf> screenshot(GtkWidget* widget);
// Pixels of `shot` that are not exactly `rgb` (0xRRGGBB), at most `keep` of them described.
std::vector<std::string> pixels_other_than(GdkPixbuf* shot, unsigned rgb, std::size_t keep = 5);

// Counts the Ctrl-held key presses and scrolls that reach this process's windows.
class InputTally {
 public:
  InputTally();
  ~InputTally();
  InputTally(const InputTally&) = delete;
  InputTally& operator=(const InputTally&) = delete;
  int ctrl_keys = 0;
  int ctrl_scrolls = 0;
};

// The lines of a text file, none when it is missing.
std::vector<std::string> lines_of(const std::filesystem::path& file);

// Runs a command line to its end; its standard output, or nothing when it failed.
std::string run_command(const std::vector<std::string>& argv);

// The X window id of the program's main window that process `pid` shows, waiting up to `limit`
// for it; "" when none showed.
std::string program_window(GPid pid, std::chrono::seconds limit = std::chrono::seconds(60));

// Asks the window manager to close the window `xid`, as its close button does.
void close_through_window_manager(const std::string& xid);

// The pointer, moved and its first button pressed or let go through the X server as a user's
// hand would; the test's own events are dealt with after each.
void move_pointer_to(int x, int y);
void press_pointer(bool down);

}  // namespace window_test

#define REQUIRE_DISPLAY()                                                  \
  do {                                                                     \
    if (!window_test::display_available()) {                               \
      if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") { \
        FAIL() << "no X display, but CI always has one";                   \
      }                                                                    \
      GTEST_SKIP() << "no X display";                                      \
    }                                                                      \
  } while (false)
