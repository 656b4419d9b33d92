#pragma once
// The program's main window, opened once per test process the way the shell opens it.

#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/app.h"

namespace window_test {

struct MainWindow {
  shell::App app;
  GtkWindow* window;
  WebKitWebView* view;
};

// Builds the application with the program's own builder and context and runs its setup
// hook; nullptr when the build or the hook failed (the failure is recorded).
MainWindow* open_main_window();

// The X window id of a GTK toplevel, as text for xdotool and xprop.
std::string xid_of(GtkWindow* window);

// The view's address, "" before it has one.
std::string uri_of(WebKitWebView* view);

// True once the view has finished loading an address that ends in `suffix`.
bool loaded(WebKitWebView* view, std::string_view suffix);

}  // namespace window_test
