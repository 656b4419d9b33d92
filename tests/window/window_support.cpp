/*
 * Gives window tests a private home, a way to wait without freezing GTK, and means to inspect and
 * operate windows. Waiting is built on running the default main context: script calls start an
 * asynchronous request, and its callback fills a record that the waiting loop checks. Input and
 * close requests go through the X server, so they reach the program as a user's would. The home
 * has to be set before the programs that should use it are started.
 */
#include "window_support.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
// After GTK: X11 defines macros (None) that other headers use as names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace window_test {

namespace {

// Set by the first process and inherited by its children; its presence tells a child which home to
// join.
constexpr const char* PRIVATE_HOME = "PELVAN_WINDOW_TEST_HOME";

// Removes the folder when the process ends.
struct TemporaryFolder {
  std::filesystem::path path;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::filesystem::path use_private_home() {
  // A test's exit-test child is this program started again: it works in the home of the
  // process that started it, which removes the folder.
  if (const char* started_from = std::getenv(PRIVATE_HOME))
    return use_home(started_from);
  char pattern[] = "/tmp/pelvan-window-XXXXXX";
  // Static, so the folder lasts until the process exits. A child returns above and never builds
  // this object, so its exit does not delete a home still in use.
  static const TemporaryFolder folder{mkdtemp(pattern)};
  setenv(PRIVATE_HOME, folder.path.c_str(), 1);
  return use_home(folder.path);
}

// Changes this process's own environment, overwriting earlier values. For a home of /tmp/h,
// XDG_DATA_HOME becomes /tmp/h/data.
std::filesystem::path use_home(const std::filesystem::path& home) {
  const auto set = [&](const char* name, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  };
  set("HOME", home);
  set("XDG_DATA_HOME", home / "data");
  set("XDG_CACHE_HOME", home / "cache");
  set("XDG_CONFIG_HOME", home / "config");
  // Keeps GTK from loading its accessibility bridge.
  setenv("NO_AT_BRIDGE", "1", 1);
  return home;
}

// Builds the same four variables as use_home, but in a copy for a child; this process's
// environment is left alone.
pelvan::Handle<gchar*, g_strfreev> environment_with_home(const std::filesystem::path& home) {
  pelvan::Handle<gchar*, g_strfreev> env(g_get_environ());
  for (const auto& [name, dir] : {std::pair{"HOME", home},
                                  {"XDG_DATA_HOME", home / "data"},
                                  {"XDG_CACHE_HOME", home / "cache"},
                                  {"XDG_CONFIG_HOME", home / "config"}}) {
    std::filesystem::create_directories(dir);
    // The call consumes the old array and may return a moved one, so ownership is released before
    // it and taken up again after.
    env.reset(g_environ_setenv(env.release(), name, dir.c_str(), TRUE));
  }
  return env;
}

// Also initialises GTK as a side effect. An empty DISPLAY counts as none, and gtk_init_check
// reports failure where gtk_init would end the process.
bool display_available() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0' && gtk_init_check(nullptr, nullptr);
}

// Asks `done` once before the first iteration and again after each, so a condition that already
// holds succeeds even with a limit of zero. The deadline is checked only between iterations; a
// slow handler or a slow `done` can overrun it.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the blocking iteration so `done` is asked again even when nothing happens.
  const guint ticker = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool reached = done();
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  g_source_remove(ticker);
  return reached;
}

// Handles only what is ready now and does not wait for events still on their way.
void pump_pending() {
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

namespace {

struct Evaluation {
  bool finished = false;
  std::string result;
};

// Takes ownership of the value or, when that is null, of the error. Results are JSON, so a string
// keeps its quotes: 'kept' arrives as "kept" with the quotation marks. A value without a JSON
// form, such as undefined, becomes the word undefined.
void settle(Evaluation& evaluation, JSCValue* value, GError* raw) {
  if (value == nullptr) {
    const shell::GErrorPtr error(raw);
    evaluation.result = std::string("error: ") + (error ? error->message : "unknown");
  } else {
    const shell::GObjectPtr<JSCValue> owned(value);
    const shell::GPtr<char> json(jsc_value_to_json(value, 0));
    evaluation.result = json ? json.get() : "undefined";
  }
  evaluation.finished = true;
}

void evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw);
  settle(*static_cast<Evaluation*>(data), value, raw);
}

void called(GObject* view, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw);
  settle(*static_cast<Evaluation*>(data), value, raw);
}

std::string wait_for(Evaluation& evaluation) {
  if (!pump_until([&] { return evaluation.finished; }))
    return "error: no answer";
  return evaluation.result;
}

}  // namespace

// Yields the value of the script's last expression and does not wait for a promise; await_js does.
std::string eval_js(WebKitWebView* view, const std::string& script) {
  Evaluation evaluation;
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      evaluated, &evaluation);
  return wait_for(evaluation);
}

// The text is a function body, so it needs `return` to give a value, and it may use `await`.
std::string await_js(WebKitWebView* view, const std::string& body) {
  Evaluation evaluation;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, called, &evaluation);
  return wait_for(evaluation);
}

shell::GObjectPtr<GdkPixbuf> screenshot(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  return shell::GObjectPtr<GdkPixbuf>(gdk_pixbuf_get_from_window(
      window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window)));
}

// Lists at most `keep` differing pixels but counts them all. With `keep` 2 and five differences,
// the result is two entries and then "… 5 in all"; an empty list means the whole picture has the
// one colour.
std::vector<std::string> pixels_other_than(GdkPixbuf* shot, unsigned rgb, std::size_t keep) {
  std::vector<std::string> found;
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  std::size_t count = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
      // Rows may be padded, so the row step is the stride and not width times channels.
      const guchar* p = pixels + y * stride + x * channels;
      // Packs the bytes 12, 34, 56 (hex) into 0x123456; an alpha channel is ignored.
      const unsigned seen = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
      if (seen == rgb)
        continue;
      if (++count <= keep) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d,%d)=#%06X", x, y, seen);
        found.emplace_back(text);
      }
    }
  }
  if (count > keep)
    found.push_back("… " + std::to_string(count) + " in all");
  return found;
}

namespace {

void tally_event(GdkEvent* event, gpointer data) {
  auto& tally = *static_cast<InputTally*>(data);
  GdkModifierType state{};
  if (gdk_event_get_state(event, &state) && (state & GDK_CONTROL_MASK)) {
    if (event->type == GDK_KEY_PRESS)
      ++tally.ctrl_keys;
    if (event->type == GDK_SCROLL)
      ++tally.ctrl_scrolls;
  }
  // This handler stands in for GTK's own, so without forwarding the windows would get no events at
  // all.
  gtk_main_do_event(event);
}

void pass_event(GdkEvent* event, gpointer) {
  gtk_main_do_event(event);
}

}  // namespace

InputTally::InputTally() {
  // GDK holds a single handler, so a second tally alive at the same time would take the events
  // from the first.
  gdk_event_handler_set(tally_event, this, nullptr);
}
InputTally::~InputTally() {
  // Plain forwarding replaces the counting handler, which would otherwise keep a pointer to the
  // destroyed tally.
  gdk_event_handler_set(pass_event, nullptr, nullptr);
}

// Returns standard output, or "" when the command cannot start or exits with a status other than
// 0; callers cannot tell these from empty output. The argument pointers borrow from `argv`, which
// outlives the synchronous call.
std::string run_command(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &out, nullptr, &status, nullptr);
  const shell::GPtr<gchar> owned(out);
  if (!ran || !g_spawn_check_wait_status(status, nullptr))
    return {};
  return owned ? owned.get() : "";
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string program_window(GPid pid, std::chrono::seconds limit) {
  std::string found;
  // xdotool gives up on a window that vanishes while it searches; ask again until it answers.
  pump_until(
      [&] {
        // With --all a window must match both the process id and the exact title, which leaves out
        // the process's other windows.
        found = run_command({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                             std::to_string(pid), "--name", "^Pelvan SFX$"});
        return !found.empty();
      },
      limit);
  // Keeps the first id when several lines came back; after a timeout this is still "".
  return found.substr(0, found.find('\n'));
}

void close_through_window_manager(const std::string& xid) {
  Display* display = gdk_x11_get_default_xdisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  // The id must be the decimal text that program_window returns; std::stoul throws on an empty
  // string.
  event.xclient.window = std::stoul(xid);
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // a pager or taskbar: treated as the user's request
  // Sent to the root window with these masks because that is where a window manager listens; the
  // program then gets the close request from the manager.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

// Coordinates are relative to the screen, not to a window; -1 means the screen the pointer is on.
void move_pointer_to(int x, int y) {
  Display* display = gdk_x11_get_default_xdisplay();
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
  pump_pending();
}

// Button 1 stays held in the X server until a second call with false, so a click takes both calls.
void press_pointer(bool down) {
  Display* display = gdk_x11_get_default_xdisplay();
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XFlush(display);
  pump_pending();
}

}  // namespace window_test
