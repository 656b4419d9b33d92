/*
 * Answers the commands of the app, window and webview groups from the app's context and live GTK
 * widgets. run_shell_command() picks the group and run_window_command() looks up first the query,
 * then the window. Their boolean tells whether the command is known, not whether it succeeded. On
 * false the invocation has not been answered and is still open to the caller; on true it has been
 * resolved or rejected.
 */
#include "shell/shell_commands.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app_commands.h"
#include "shell/app_state.h"

namespace shell {
namespace {

using nlohmann::json;

// GTK measures in logical units, so a 640x480 area at scale 2 is answered as 1280x960.
json size_json(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}

// Offsets scale like sizes do: 15,40 at scale 2 becomes 30,80.
json position_json(int x, int y, int scale) {
  return {{"x", x * scale}, {"y", y * scale}};
}

// Before the widget is realized there is no GdkWindow to query, and every flag reads as unset.
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && (gdk_window_get_state(gdk) & flag) != 0;
}

// Covers the window including the frame drawn by the window manager. Without a GdkWindow the
// zero-initialized rectangle is returned.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(gdk, &frame);
  }
  return frame;
}

// Sizes and positions are answered in physical pixels, as the page's devicePixelRatio implies.
using WindowQuery = std::function<json(GtkWindow*, int scale)>;

// The table is filled on the first call and then only read, so run_window_command() can keep a
// pointer to an entry. Its string_view keys refer to literals and can be searched without making a
// string. Comparing a gboolean with FALSE gives a real bool, which prints as `true` or `false`
// instead of a number.
const std::map<std::string_view, WindowQuery>& window_queries() {
  static const std::map<std::string_view, WindowQuery> queries{
      {"title",
       [](GtkWindow* w, int) -> json {
         // Null for a window without a title; the page gets an empty string instead.
         const char* title = gtk_window_get_title(w);
         return title ? title : "";
       }},
      {"scale_factor", [](GtkWindow*, int scale) -> json { return scale; }},
      {"inner_size",
       [](GtkWindow* w, int scale) {
         int width = 0, height = 0;
         // Measures the window without the window manager's frame, unlike outer_size.
         gtk_window_get_size(w, &width, &height);
         return size_json(width, height, scale);
       }},
      {"outer_size",
       [](GtkWindow* w, int scale) {
         const GdkRectangle frame = frame_of(w);
         return size_json(frame.width, frame.height, scale);
       }},
      {"inner_position",
       [](GtkWindow* w, int scale) {
         // The answer is 0,0 if there is no GdkWindow yet.
         int x = 0, y = 0;
         if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w)))
           gdk_window_get_origin(gdk, &x, &y);
         return position_json(x, y, scale);
       }},
      {"outer_position",
       [](GtkWindow* w, int scale) {
         const GdkRectangle frame = frame_of(w);
         return position_json(frame.x, frame.y, scale);
       }},
      {"is_maximized",
       [](GtkWindow* w, int) -> json { return gtk_window_is_maximized(w) != FALSE; }},
      {"is_minimized",
       [](GtkWindow* w, int) -> json { return has_state(w, GDK_WINDOW_STATE_ICONIFIED); }},
      {"is_fullscreen",
       [](GtkWindow* w, int) -> json { return has_state(w, GDK_WINDOW_STATE_FULLSCREEN); }},
      {"is_always_on_top",
       [](GtkWindow* w, int) -> json { return has_state(w, GDK_WINDOW_STATE_ABOVE); }},
      {"is_focused", [](GtkWindow* w, int) -> json { return gtk_window_is_active(w) != FALSE; }},
      {"is_decorated",
       [](GtkWindow* w, int) -> json { return gtk_window_get_decorated(w) != FALSE; }},
      {"is_resizable",
       [](GtkWindow* w, int) -> json { return gtk_window_get_resizable(w) != FALSE; }},
      // GTK lets a window be maximized exactly when it can be resized.
      {"is_maximizable",
       [](GtkWindow* w, int) -> json { return gtk_window_get_resizable(w) != FALSE; }},
      {"is_minimizable", [](GtkWindow*, int) -> json { return true; }},
      {"is_closable",
       [](GtkWindow* w, int) -> json { return gtk_window_get_deletable(w) != FALSE; }},
      {"is_visible",
       [](GtkWindow* w, int) -> json { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; }},
      {"is_enabled",
       [](GtkWindow* w, int) -> json { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; }},
      {"internal_toggle_maximize",
       [](GtkWindow* w, int) -> json {
         // The one entry that changes the window. Restoring does not depend on resizability, while
         // maximizing does, so a fixed-size window that is not maximized stays as it is.
         if (gtk_window_is_maximized(w)) {
           gtk_window_unmaximize(w);
         } else if (gtk_window_get_resizable(w)) {
           gtk_window_maximize(w);
         }
         // Gives the page JSON null in every case, including when nothing was changed.
         return nullptr;
       }},
  };
  return queries;
}

json labels_of(const AppState& state) {
  // An explicit array keeps the answer a list, `[]`, even with no windows.
  json labels = json::array();
  for (const auto& [label, window] : state.windows)
    labels.push_back(label);
  return labels;
}

// The window the command is about: the caller's own unless the arguments name one.
std::optional<std::string> target_label(std::string_view caller_window,
                                        const Invocation& invocation) {
  // Null if the arguments are held in a form other than JSON, in which case no label can be read
  // from them.
  const auto* arguments = std::get_if<json>(&invocation.arguments());
  if (arguments && arguments->is_object()) {
    const auto label = arguments->find("label");
    if (label != arguments->end()) {
      // No value means a `label` of the wrong type, such as a number. A label that is absent is no
      // error and selects the caller's window.
      if (!label->is_string())
        return std::nullopt;
      return label->get<std::string>();
    }
  }
  return std::string(caller_window);
}

bool run_window_command(const AppHandle& app, std::string_view caller_window,
                        std::string_view group, std::string_view command, Invocation& invocation) {
  const AppState& state = app.state();
  const bool webview = group == "webview";
  // Handled before the lookup because it needs no target window and works for both groups.
  if (command == "list") {
    invocation.resolve(labels_of(state).dump());
    return true;
  }
  const auto* query = [&]() -> const WindowQuery* {
    // Window queries are not offered under the webview group: `title` is known for `window` but
    // unknown for `webview`.
    if (webview)
      return nullptr;
    const auto found = window_queries().find(command);
    return found == window_queries().end() ? nullptr : &found->second;
  }();
  // Unknown commands leave before the label is read, so a wrong label cannot turn them into a
  // rejection. Past this point either `query` is set or the command is the webview's `position` or
  // `size`.
  if (!query && !(webview && (command == "position" || command == "size")))
    return false;

  const auto label = target_label(caller_window, invocation);
  if (!label) {
    invocation.reject(invalid_arguments_text(invocation.command(), "label", "expected a string"));
    // True although the command failed: the invocation has been answered, and false would claim
    // the command is unknown.
    return true;
  }
  const auto found = state.windows.find(*label);
  if (found == state.windows.end()) {
    invocation.reject("window " + *label + " not found");
    return true;
  }
  GtkWindow* window = found->second.window;
  // Taken from the target window, which may be on a different monitor than the caller's.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  if (query) {
    invocation.resolve((*query)(window, scale).dump());
    return true;
  }
  // The webview fills its window: its place is inside the window's content area.
  GtkAllocation area{};
  // Gives position and size in one call, in logical units; the next step picks the pair asked for
  // and scales it.
  gtk_widget_get_allocation(GTK_WIDGET(found->second.webview), &area);
  invocation.resolve((command == "size" ? size_json(area.width, area.height, scale)
                                        : position_json(area.x, area.y, scale))
                         .dump());
  return true;
}

}  // namespace

bool run_shell_command(const AppHandle& app, std::string_view caller_window, std::string_view group,
                       std::string_view command, Invocation& invocation) {
  if (group == "app") {
    // Needs no window, so the caller's label and the arguments are not looked at. An empty result
    // means that the name is unknown.
    auto answer = app_query(app.context(), command);
    if (!answer)
      return false;
    invocation.resolve(answer->dump());
    return true;
  }
  if (group == "window" || group == "webview") {
    return run_window_command(app, caller_window, group, command, invocation);
  }
  // Any other group is not the shell's own; the invocation is left unanswered.
  return false;
}

}  // namespace shell
