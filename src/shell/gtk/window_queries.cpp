/*
 * Builds the command tables of the app, window and webview groups and answers their commands from
 * GTK. query_groups() creates the tables on its first call and keeps them for the life of the
 * process. A command about one window first goes through target_window(), which finds it by label
 * or rejects the invocation. The matching entry of window_queries(), or a webview function, then
 * reads the widget, and the result is resolved as JSON text.
 */
#include "shell/window_queries.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_state.h"
#include "shell/app_queries.h"

namespace shell {
namespace {

using nlohmann::json;

// Turns GTK's logical units into physical pixels: 800x600 at scale 2 gives 1600x1200.
json size_json(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}

// Scales both coordinates from the same origin, so 10,20 at scale 2 gives 20,40 and a negative
// coordinate stays negative.
json position_json(int x, int y, int scale) {
  return {{"x", x * scale}, {"y", y * scale}};
}

// A widget that is not yet realized has no GdkWindow and therefore no state bits; the answer is
// then false.
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && (gdk_window_get_state(gdk) & flag) != 0;
}

// The rectangle includes the window manager's title bar and borders. It stays all zero while the
// widget has no GdkWindow.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_frame_extents(gdk, &frame);
  }
  return frame;
}

// Sizes and positions are answered in physical pixels, as the page's devicePixelRatio implies.
using WindowQuery = std::function<json(GtkWindow*, int scale)>;

// The map is built once and not changed afterwards, so references to its entries stay valid;
// window_query_commands() relies on that. The keys are views of string literals, which live as
// long as the program. GTK's gboolean is an int, so the entries compare with FALSE to answer
// `true` rather than `1`.
const std::map<std::string_view, WindowQuery>& window_queries() {
  static const std::map<std::string_view, WindowQuery> queries{
      {"title",
       [](GtkWindow* w, int) -> json {
         // GTK returns null for a window without a title, and a JSON string cannot be built from a
         // null pointer.
         const char* title = gtk_window_get_title(w);
         return title ? title : "";
       }},
      {"scale_factor", [](GtkWindow*, int scale) -> json { return scale; }},
      {"inner_size",
       [](GtkWindow* w, int scale) {
         int width = 0, height = 0;
         // The window manager's frame is not counted here; outer_size includes it.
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
         // Both stay 0 when there is no GdkWindow to ask for its origin.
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
      {"maximize_or_restore",
       [](GtkWindow* w, int) -> json {
         // This entry acts on the window instead of only reading it. The maximized state is tested
         // first, so a maximized window can be restored even when it is not resizable. One that is
         // neither maximized nor resizable is left alone.
         if (gtk_window_is_maximized(w)) {
           gtk_window_unmaximize(w);
         } else if (gtk_window_get_resizable(w)) {
           gtk_window_maximize(w);
         }
         // Becomes JSON null, the answer whichever branch ran.
         return nullptr;
       }},
  };
  return queries;
}

json labels_of(const AppState& state) {
  // Starts as an array so that an empty window map gives `[]`; a default json value would give
  // `null`.
  json labels = json::array();
  for (const auto& [label, window] : state.windows)
    labels.push_back(label);
  return labels;
}

// The window the command is about: the caller's own unless the arguments name one.
Result<std::string> target_label(std::string_view caller_window, const Invocation& invocation) {
  // Yields null when the invocation carries something other than JSON; the caller's window is then
  // the target.
  const auto* arguments = std::get_if<json>(&invocation.arguments());
  if (arguments && arguments->is_object()) {
    const auto label = arguments->find("label");
    if (label != arguments->end()) {
      // A label that is present must be a string: `{}` falls back to the caller, but `{"label":
      // null}` is an error.
      if (!label->is_string())
        return std::unexpected(
            invalid_arguments(invocation.command(), "label", "expected a string"));
      return label->get<std::string>();
    }
  }
  return std::string(caller_window);
}

// The window a window or webview command is about, or nothing after rejecting the invocation.
const NativeWindow* target_window(const CommandCall& call, Invocation& invocation) {
  auto label = target_label(call.caller_window, invocation);
  if (!label) {
    // The rejection happens here, so callers just return on null and must not answer the
    // invocation again.
    invocation.reject(std::move(label.error()));
    return nullptr;
  }
  const AppState& state = state_of(call.app);
  const auto found = state.windows.find(*label);
  if (found == state.windows.end()) {
    invocation.reject({ErrorKind::not_found, "window " + *label + " not found"});
    return nullptr;
  }
  // Points into the state's window map, so it is good only while that entry exists; use it within
  // the call and do not store it.
  return &found->second;
}

// Serves both the window and the webview group, as a webview is stored under its window's label.
// It needs no target, so a `label` argument has no effect.
void list_windows(const CommandCall& call, Invocation& invocation) {
  invocation.resolve(labels_of(state_of(call.app)).dump());
}

void answer_window_query(const WindowQuery& query, const CommandCall& call,
                         Invocation& invocation) {
  const NativeWindow* target = target_window(call, invocation);
  if (!target)
    return;
  // Read anew for each command, because the factor changes when the window moves to a monitor with
  // another scale.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(target->window));
  invocation.resolve(query(target->window, scale).dump());
}

// The webview fills its window: its place is inside the window's content area.
GtkAllocation webview_area(const NativeWindow& target) {
  GtkAllocation area{};
  // The allocation is in logical units, so callers still have to apply the scale.
  gtk_widget_get_allocation(GTK_WIDGET(target.webview), &area);
  return area;
}

// An area starting at 0,30 at scale 2 is answered as 0,60. Without a target there is nothing left
// to do, since target_window() has already rejected.
void webview_position(const CommandCall& call, Invocation& invocation) {
  if (const NativeWindow* target = target_window(call, invocation)) {
    const GtkAllocation area = webview_area(*target);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(target->window));
    invocation.resolve(position_json(area.x, area.y, scale).dump());
  }
}

// Takes the scale from the window that holds the webview, so the result is in the same units as
// inner_size.
void webview_size(const CommandCall& call, Invocation& invocation) {
  if (const NativeWindow* target = target_window(call, invocation)) {
    const GtkAllocation area = webview_area(*target);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(target->window));
    invocation.resolve(size_json(area.width, area.height, scale).dump());
  }
}

std::vector<Command> app_query_commands() {
  std::vector<Command> commands;
  for (const AppQuery& query : app_queries()) {
    // The lambda keeps its own copy of the answer function rather than a reference to the loop
    // variable, and calls it with the app's context at each command.
    commands.push_back(
        {query.name, [answer = query.answer](const CommandCall& call, Invocation& invocation) {
           invocation.resolve(answer(call.app.context()).dump());
         }});
  }
  return commands;
}

std::vector<Command> window_query_commands() {
  // `list` is added by hand because it concerns all windows, while the map's queries each need one
  // target.
  std::vector<Command> commands{{"list", list_windows}};
  for (const auto& [name, query] : window_queries()) {
    // Capturing by reference is sound because `query` names an entry of the static map, not a
    // temporary of this loop.
    commands.push_back({name, [&query](const CommandCall& call, Invocation& invocation) {
                          answer_window_query(query, call, invocation);
                        }});
  }
  return commands;
}

}  // namespace

// The three command vectors must be initialized before `groups`, which is built from them. All are
// static because the returned span does not own what it refers to.
std::span<const CommandGroup> query_groups() {
  static const std::vector<Command> app = app_query_commands();
  static const std::vector<Command> window = window_query_commands();
  static const std::vector<Command> webview{
      {"list", list_windows}, {"position", webview_position}, {"size", webview_size}};
  static const std::array<CommandGroup, 3> groups{
      {{"app", app}, {"window", window}, {"webview", webview}}};
  return groups;
}

}  // namespace shell
