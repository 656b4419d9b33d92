// Outside web addresses open in the default browser; the webview stays on its page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main_window_session.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;

// A default handler for web addresses that only notes the address it was given, registered
// the way a desktop registers a browser, in this process's private home.
fs::path install_test_browser(const fs::path& home) {
  const fs::path opened = home / "opened";
  const fs::path script = home / "browser.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string()
                        << ".part' && mv '" << opened.string() << ".part' '" << opened.string()
                        << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directories(home / "data" / "applications");
  std::ofstream(home / "data" / "applications" / "pelvan-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\n"
      << "Exec=" << script.string() << " %u\n"
      << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(home / "config" / "mimeapps.list")
      << "[Default Applications]\n"
      << "x-scheme-handler/http=pelvan-test-browser.desktop\n"
      << "x-scheme-handler/https=pelvan-test-browser.desktop\n";
  return opened;
}

const auto HOME = window_test::use_private_home();
const auto OPENED = install_test_browser(HOME);

std::string opened_address() {
  std::ostringstream text;
  text << std::ifstream(OPENED).rdbuf();
  return text.str();
}

struct Departure {
  const char* name;
  const char* script;  // run in the generator page
  bool click;          // then a real click into the middle of the window
  const char* browser_gets;
};

TEST(OutsideAddress, OpensInTheBrowserAndTheViewStays) {
  REQUIRE_DISPLAY();
  auto* main = window_test::open_main_window();
  ASSERT_NE(main, nullptr);
  const std::string page = "pelvan://localhost/pelvan-sfx/index.html";
  ASSERT_TRUE(window_test::pump_until(
      [&] { return window_test::loaded(main->view, "/pelvan-sfx/index.html"); }));
  const std::string xid = window_test::xid_of(main->window);

  const std::vector<Departure> departures = {
      {"a link covering the page",
       "const a = document.createElement('a');"
       "a.href = 'https://example.com/by-link?q=1';"
       "a.textContent = 'out';"
       "a.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:block';"
       "a.id = 'outside-link';"
       "document.body.append(a); 'ready'",
       true, "https://example.com/by-link?q=1"},
      {"a script setting the location", "location.href = 'HTTPS://Example.COM'; 'ready'", false,
       "https://example.com/"},
      {"window.open", "window.open('https://example.com/by-open'); 'ready'", false,
       "https://example.com/by-open"},
      // The add-on script acts in the top document only: this reaches the shell's own hook.
      {"window.open in a frame",
       "const f = document.createElement('iframe');"
       "document.body.append(f);"
       "f.contentWindow.open('https://example.com/from-frame'); f.remove(); 'ready'",
       false, "https://example.com/from-frame"},
  };
  for (const Departure& departure : departures) {
    SCOPED_TRACE(departure.name);
    fs::remove(OPENED);
    ASSERT_EQ(window_test::eval_js(main->view, departure.script), "\"ready\"");
    if (departure.click) {
      window_test::run_command({"xdotool", "windowactivate", "--sync", xid});
      window_test::run_command(
          {"xdotool", "mousemove", "--window", xid, "400", "400", "click", "1"});
    }
    EXPECT_TRUE(window_test::pump_until([] { return fs::exists(OPENED); }))
        << "the browser was never started";
    EXPECT_EQ(opened_address(), departure.browser_gets);
    // A round trip through the page: a navigation, had one started, would show by now.
    EXPECT_EQ(window_test::eval_js(main->view, "location.href"), "\"" + page + "\"");
    EXPECT_EQ(window_test::uri_of(main->view), page);
    window_test::eval_js(main->view, "document.getElementById('outside-link')?.remove(); 1");
  }
}

}  // namespace
