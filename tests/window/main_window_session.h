#pragma once
// The program's main window, opened once per test process the way the shell opens it.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

// Clicks the page element that the page expression `element` gives with the pointer's `button`,
// through the X server as a user does, at `across` of its width (the middle by default) and half
// its height, scrolled into view first where it lies outside; a failure when it has no place.
::testing::AssertionResult click_element(const MainWindow& main, const std::string& element,
                                         int button = 1, double across = 0.5);
// Clicks each page element of `spots` (an element and where across its width) in turn, in one
// go of the pointer with nothing between the clicks.
::testing::AssertionResult click_elements(const MainWindow& main,
                                          const std::vector<std::pair<std::string, double>>& spots,
                                          int button = 1);

// The view's address, "" before it has one.
std::string uri_of(WebKitWebView* view);

// True once the view has finished loading an address that ends in `suffix`.
bool loaded(WebKitWebView* view, std::string_view suffix);

}  // namespace window_test
