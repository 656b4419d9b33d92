// The right-click menu as a user meets it on the key set-up screen: the editing entries of a
// text field or a selection, nothing that leaves the page, opens a window or the inspector.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main_window_session.h"
#include "page_address.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;

// The engine's menu labels untranslated, whatever the machine's language.
const bool UNTRANSLATED = setenv("LC_ALL", "C.UTF-8", 1) == 0;
const auto HOME = window_test::use_private_home();

// The popup menu on screen, if one is.
GtkMenu* shown_menu() {
  GList* windows = gtk_window_list_toplevels();
  GtkMenu* found = nullptr;
  for (GList* entry = windows; entry != nullptr; entry = entry->next) {
    GtkWidget* window = GTK_WIDGET(entry->data);
    if (gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP ||
        !gtk_widget_get_mapped(window))
      continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (child != nullptr && GTK_IS_MENU(child))
      found = GTK_MENU(child);
  }
  g_list_free(windows);
  return found;
}

std::vector<GtkWidget*> items_of(GtkMenu* menu) {
  std::vector<GtkWidget*> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* entry = children; entry != nullptr; entry = entry->next) {
    GtkWidget* child = GTK_WIDGET(entry->data);
    if (GTK_IS_MENU_ITEM(child) && !GTK_IS_SEPARATOR_MENU_ITEM(child) &&
        gtk_widget_get_visible(child))
      items.push_back(child);
  }
  g_list_free(children);
  return items;
}

// An entry's text as the user reads it (without the mnemonic's underline).
std::string label_of(GtkWidget* item) {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  std::string text = label != nullptr ? label : "";
  std::erase(text, '_');
  return text;
}

std::vector<std::string> labels_of(GtkMenu* menu) {
  std::vector<std::string> labels;
  for (GtkWidget* item : items_of(menu))
    labels.push_back(label_of(item));
  return labels;
}

// Counts the webview's menu requests, whatever its handlers then do with them.
gboolean count_request(GSignalInvocationHint*, guint, const GValue*, gpointer data) {
  ++*static_cast<int*>(data);
  return TRUE;
}

class RightClick : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(UNTRANSLATED);
    main_ = window_test::open_main_window();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(window_test::pump_until([&] {
      return window_test::loaded(main_->view, test::PAGE_PATH) &&
             js("!!document.querySelector('#setup .kk') && !document.getElementById('setup')"
                ".hidden") == "true";
    })) << "no key set-up screen";
    xid_ = window_test::xid_of(main_->window);
    window_test::run_command({"xdotool", "windowactivate", "--sync", xid_});
    hook_ = g_signal_add_emission_hook(g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW), 0,
                                       count_request, &requests_, nullptr);
  }

  void TearDown() override {
    if (hook_ != 0)
      g_signal_remove_emission_hook(g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW), hook_);
  }

  std::string js(const std::string& script) { return window_test::eval_js(main_->view, script); }

  // Right-clicks the middle of the first element `selector` finds; the menu then shown, or
  // nullptr once the webview has asked for a menu and none came up.
  GtkMenu* right_click(const std::string& selector) {
    const int before = requests_;
    if (const auto clicked =
            window_test::click_element(*main_, "document.querySelector('" + selector + "')", 3);
        !clicked) {
      ADD_FAILURE() << clicked.message();
      return nullptr;
    }
    if (!window_test::pump_until([&] { return requests_ > before || shown_menu() != nullptr; })) {
      ADD_FAILURE() << "the right-click never reached the webview";
      return nullptr;
    }
    // A menu the webview accepted is up within a few turns of the loop.
    window_test::pump_until([] { return shown_menu() != nullptr; }, std::chrono::seconds(2));
    return shown_menu();
  }

  void close_menu() {
    if (shown_menu() == nullptr)
      return;
    window_test::run_command({"xdotool", "key", "Escape"});
    ASSERT_TRUE(window_test::pump_until([] { return shown_menu() == nullptr; }));
  }

  window_test::MainWindow* main_ = nullptr;
  std::string xid_;
  int requests_ = 0;
  gulong hook_ = 0;
};

struct Place {
  const char* name;
  const char* prepare;               // run in the page first
  const char* selector;              // what is right-clicked
  std::vector<std::string> offered;  // entries that must be there; none: no menu at all
};

// Editing entries only; everything else leaves the page, opens something or inspects it.
const std::vector<std::string> EDITING = {
    "Cut",           "Copy",         "Paste",
    "Delete",        "Select All",   "Paste As Plain Text",
    "Input Methods", "Insert Emoji", "Insert Unicode Control Character"};

TEST_F(RightClick, OffersOnlyEditingEntriesAndNeverTheInspector) {
  const std::vector<Place> places = {
      {"the key field", "", "#setup .kk", {"Paste", "Select All"}},
      {"a selected heading",
       "document.activeElement.blur(); const r = document.createRange(); "
       "r.selectNodeContents(document.querySelector('#setup "
       "h2')); getSelection().removeAllRanges(); getSelection().addRange(r);",
       "#setup h2",
       {"Copy"}},
      {"plain text", "getSelection().removeAllRanges();", "#setup p.hint", {}},
      {"a link", "getSelection().removeAllRanges();", "#setup ol a", {}},
      {"a picture", "getSelection().removeAllRanges();", "#setup img", {}},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    js(std::string(place.prepare) + " 1");
    GtkMenu* menu = right_click(place.selector);
    if (place.offered.empty()) {
      EXPECT_EQ(menu, nullptr) << "a menu with nothing to edit: "
                               << ::testing::PrintToString(labels_of(menu));
    } else {
      ASSERT_NE(menu, nullptr) << "no menu";
      const auto labels = labels_of(menu);
      for (const std::string& wanted : place.offered)
        EXPECT_NE(std::ranges::find(labels, wanted), labels.end())
            << "no " << wanted << " in " << ::testing::PrintToString(labels);
      for (const std::string& label : labels)
        EXPECT_NE(std::ranges::find(EDITING, label), EDITING.end()) << "offers " << label;
    }
    close_menu();
  }
}

TEST_F(RightClick, PastesACopiedKeyIntoTheKeyField) {
  // A key copied in another program: the clipboard belongs to that program, not to ours.
  const std::string key = "sk_0123456789abcdef0123456789abcdef";
  std::ofstream(HOME / "key.txt") << key;
  const std::string file = (HOME / "key.txt").string();
  const char* argv[] = {"xclip", "-selection", "clipboard", "-i", file.c_str(), nullptr};
  ASSERT_TRUE(
      g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(window_test::pump_until([&] {
    return window_test::run_command({"xclip", "-selection", "clipboard", "-o"}) == key;
  })) << "the clipboard never held the key";
  ASSERT_EQ(js("document.querySelector('#setup .kk').value"), "\"\"");

  GtkMenu* menu = right_click("#setup .kk");
  ASSERT_NE(menu, nullptr) << "no menu on the key field";
  GtkWidget* paste = nullptr;
  for (GtkWidget* item : items_of(menu)) {
    if (label_of(item) == "Paste")
      paste = item;
  }
  ASSERT_NE(paste, nullptr) << "no Paste in " << ::testing::PrintToString(labels_of(menu));

  // Where the entry is on the screen, clicked as a user would.
  GtkWidget* popup = gtk_widget_get_toplevel(paste);
  int x = 0;
  int y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(paste, popup,
                                               gtk_widget_get_allocated_width(paste) / 2,
                                               gtk_widget_get_allocated_height(paste) / 2, &x, &y));
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(popup), &origin_x, &origin_y);
  window_test::run_command({"xdotool", "mousemove", std::to_string(origin_x + x),
                            std::to_string(origin_y + y), "click", "1"});
  EXPECT_TRUE(window_test::pump_until([&] {
    return js("document.querySelector('#setup .kk').value") == "\"" + key + "\"";
  })) << "the field holds "
      << js("document.querySelector('#setup .kk').value");
  EXPECT_EQ(shown_menu(), nullptr);
}

}  // namespace
