/*
 * Turns the settings gathered by chained WindowBuilder calls into a GTK window holding one WebKit
 * view. Nothing native exists until build(), which makes the window, then the view with its
 * scripts, attaches the hooks, registers the pair under its label and only then starts the load.
 * The window table in AppState is shared between windows: build() refuses a label found there, and
 * a window's destroy signal removes its entry and quits the main loop after the last one.
 */
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "app_state.h"
#include "bridge.h"
#include "close_request.h"
#include "context_menu.h"
#include "downloads.h"
#include "drag_out.h"
#include "navigation_hook.h"
#include "pelvan/handle.h"
#include "shell/app.h"
#include "shell/asset_protocol.h"
#include "window_icon.h"
#include "zoom_lock.h"

namespace shell {
namespace {

// Maps 0..255 to GDK's 0.0..1.0, so 255 becomes 1.0 and 51 becomes 0.2.
GdkRGBA to_gdk(Rgba color) {
  return GdkRGBA{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
}

// The frame shows this colour until the webview has drawn, so it must never be the theme's.
void paint_window_background(GtkWidget* window, Rgba color) {
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", color.r,
                color.g, color.b, color.a / 255.0);
  auto provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  // Added to this window's own style context, the provider does not reach its child widgets;
  // application priority ranks it above the theme. The context holds its own reference to it.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Scripts go only into documents of the application's own origin, top frame, before the
// document's own scripts: the shell's bridge first, then the plugins', then the window's.
void add_scripts(WebKitUserContentManager* content, const AppState& state,
                 const std::vector<std::string>& window_scripts) {
  const std::string origin_pattern = std::string(APP_ORIGIN) + "/*";
  // The list ends with a null pointer, and WebKit copies its patterns, so these locals need not
  // outlive the scripts.
  const gchar* const allow[] = {origin_pattern.c_str(), nullptr};
  const auto add = [&](const std::string& source) {
    const pelvan::Handle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    // The content manager takes its own reference; the handle drops the first one when the lambda
    // returns.
    webkit_user_content_manager_add_script(content, script.get());
  };
  for (const std::string& source : state.shell_scripts)
    add(source);
  for (const Plugin& plugin : state.plugins) {
    for (const std::string& source : plugin.page_scripts)
      add(source);
  }
  for (const std::string& source : window_scripts)
    add(source);
}

WebKitWebView* new_webview(const AppState& state, const std::vector<std::string>& scripts) {
  auto content = adopt(webkit_user_content_manager_new());
  add_scripts(content.get(), state, scripts);
  auto settings = adopt(webkit_settings_new_with_settings("enable-developer-extras", FALSE,
                                                          "enable-javascript", TRUE, nullptr));
  // The web context and content manager can be set only at construction, so both must be ready by
  // now. The view keeps its own references after the local handles go.
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context.get(),
                                      "user-content-manager", content.get(), "settings",
                                      settings.get(), nullptr));
}

// What the destroy handler needs later: a plain pointer, so the AppState must outlive the window,
// and a copy of the label, as the builder may be gone by then.
struct Registration {
  AppState* state;
  std::string label;
};

// Forgets the window; the last one gone ends the loop (and with it the program).
void forget_window(GtkWidget*, gpointer data) {
  const auto& entry = *static_cast<const Registration*>(data);
  entry.state->windows.erase(entry.label);
  // The loop is tested too, since a window can be destroyed while none is set.
  if (entry.state->windows.empty() && entry.state->loop)
    g_main_loop_quit(entry.state->loop.get());
}

void register_window(AppState& state, const std::string& label, GtkWidget* window,
                     WebKitWebView* view) {
  // This would overwrite an entry with the same label; build() has ruled that out beforehand.
  state.windows[label] = NativeWindow{GTK_WINDOW(window), view};
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(forget_window), new Registration{&state, label},
      [](gpointer data, GClosure*) { delete static_cast<Registration*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace

WindowBuilder::WindowBuilder(AppHandle app, std::string label, std::string url)
    : app_(std::move(app)), label_(std::move(label)), url_(std::move(url)) {}

WindowBuilder& WindowBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}

WindowBuilder& WindowBuilder::background_color(Rgba color) {
  background_ = color;
  return *this;
}

WindowBuilder& WindowBuilder::initialization_script(std::string script) {
  // Scripts add up and run in the order of the calls, whereas the other setters replace the
  // earlier value.
  scripts_.push_back(std::move(script));
  return *this;
}

WindowBuilder& WindowBuilder::on_navigation(NavigationHandler handler) {
  navigation_ = std::move(handler);
  return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  width_ = width;
  height_ = height;
  return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  min_width_ = width;
  min_height_ = height;
  return *this;
}

WindowBuilder& WindowBuilder::maximized(bool maximized) {
  maximized_ = maximized;
  return *this;
}

Result<void> WindowBuilder::build() {
  AppState& state = state_of(app_);
  // Tested before any widget is created, so a refusal leaves nothing to clean up.
  if (state.windows.contains(label_)) {
    return fail(ErrorKind::failed, "a window labelled \"" + label_ + "\" already exists");
  }

  // GTK sizes are logical pixels already: the display's scale factor applies on top.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title_.c_str());
  paint_window_background(window, background_);
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(width_),
                              static_cast<int>(height_));
  // One positive side is enough: 400.7 by 0 gives hints of 400 and 0, as the casts drop the
  // fraction. With both at 0 no hint is set.
  if (min_width_ > 0 || min_height_ > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(min_width_);
    hints.min_height = static_cast<int>(min_height_);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (const auto& icon = state.context.default_window_icon) {
    set_window_icon(GTK_WINDOW(window), *icon);
  }

  WebKitWebView* view = new_webview(state, scripts_);
  const GdkRGBA background = to_gdk(background_);
  webkit_web_view_set_background_color(view, &background);
  lock_zoom(view);
  limit_context_menu(view);
  // Before the navigation hook, which ends the asking once it has decided.
  count_saves(view, state.downloads);
  // The lambda holds its own copy of the handle because it outlives the builder. The navigation
  // handler is moved out here, so it serves a single build().
  install_navigation_hook(view, std::move(navigation_), [app = app_](const std::string& uri) {
    // No application for the address: the view stays all the same.
    [[maybe_unused]] auto opened = app.open_url(uri);
  });
  install_bridge(app_, view, label_);
  // Without a drag_run the window is still built, only without file drags out of its page.
  if (state.drag_run)
    install_drag_out(app_, view);
  // The view comes from g_object_new with a floating reference, which the container takes over.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  register_window(state, label_, window, view);
  finish_saves_before_closing(GTK_WINDOW(window), view, state.downloads);
  // Requested before the window is shown, so that it can come up maximized at once.
  if (maximized_)
    gtk_window_maximize(GTK_WINDOW(window));
  // With url_ as "index.html" this is the origin followed by "/index.html", which the scripts'
  // allow pattern matches; url_ therefore needs no leading slash.
  const std::string address = std::string(APP_ORIGIN) + "/" + url_;
  // The scripts and hooks must be in place before this, or the first document could start without
  // them.
  webkit_web_view_load_uri(view, address.c_str());
  gtk_widget_show_all(window);
  // Success means the load was started; the page itself arrives later, from the main loop.
  return {};
}

}  // namespace shell
