// Outside web addresses open in the default browser, mail, phone and other addresses the
// webview cannot show in their own application; the webview stays on its page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main_window_session.h"
#include "page_address.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;

// A default handler for web, mail, phone, file transfer and remote shell addresses that only
// notes each address it was given, one line per start, registered the way a desktop registers a
// browser, in this process's private home.
fs::path install_test_browser(const fs::path& home) {
  const fs::path opened = home / "opened";
  const fs::path script = home / "browser.sh";
  // One short appending write per start, so a line is never seen half written.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directories(home / "data" / "applications");
  std::ofstream(home / "data" / "applications" / "pelvan-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\n"
      << "Exec=" << script.string() << " %u\n"
      << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
      << "x-scheme-handler/tel;x-scheme-handler/sms;x-scheme-handler/ftp;x-scheme-handler/ssh;\n";
  std::ofstream(home / "config" / "mimeapps.list")
      << "[Default Applications]\n"
      << "x-scheme-handler/http=pelvan-test-browser.desktop\n"
      << "x-scheme-handler/https=pelvan-test-browser.desktop\n"
      << "x-scheme-handler/mailto=pelvan-test-browser.desktop\n"
      << "x-scheme-handler/tel=pelvan-test-browser.desktop\n"
      << "x-scheme-handler/sms=pelvan-test-browser.desktop\n"
      << "x-scheme-handler/ftp=pelvan-test-browser.desktop\n"
      << "x-scheme-handler/ssh=pelvan-test-browser.desktop\n";
  return opened;
}

const auto HOME = window_test::use_private_home();
const auto OPENED = install_test_browser(HOME);

// The addresses the browser was started with, oldest first.
std::vector<std::string> opened_addresses() {
  return window_test::lines_of(OPENED);
}

const std::string GENERATOR{test::PAGE_URL};

// The main window once the generator page has loaded in it, or null.
window_test::MainWindow* generator_window() {
  auto* main = window_test::open_main_window();
  const bool loaded = main && window_test::pump_until(
                                  [&] { return window_test::loaded(main->view, test::PAGE_PATH); });
  return loaded ? main : nullptr;
}

struct Departure {
  const char* name;
  const char* script;  // run in the generator page
  bool click;          // then a real click into the middle of the window
  const char* browser_gets;
};

TEST(OutsideAddress, OpensInTheBrowserAndTheViewStays) {
  REQUIRE_DISPLAY();
  auto* main = generator_window();
  ASSERT_NE(main, nullptr);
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
      {"a bare % in the address", "location.href = 'https://example.com/50%-off'; 'ready'", false,
       "https://example.com/50%-off"},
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
    EXPECT_TRUE(window_test::pump_until([] { return !opened_addresses().empty(); }))
        << "the browser was never started";
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{departure.browser_gets});
    // A round trip through the page: a navigation, had one started, would show by now.
    EXPECT_EQ(window_test::eval_js(main->view, "location.href"), "\"" + GENERATOR + "\"");
    EXPECT_EQ(window_test::uri_of(main->view), GENERATOR);
    window_test::eval_js(main->view, "document.getElementById('outside-link')?.remove(); 1");
  }
}

// The webview cannot show these itself, with a host or without; without a hand-over it replaced
// the page with its error page.
TEST(OutsideAddress, AddressesTheViewCannotShowGoToTheirApplicationAndThePageStays) {
  REQUIRE_DISPLAY();
  auto* main = generator_window();
  ASSERT_NE(main, nullptr);
  // Gone with the document if anything replaced it.
  ASSERT_EQ(window_test::eval_js(main->view, "window.stillHere = 'yes'"), "\"yes\"");

  for (const std::string address :
       {"mailto:info@example.com?subject=Hallo", "tel:+4930123456", "sms:+4930123456",
        "ftp://example.com/file.txt", "ssh://example.com/", "ftp://sounds.localhost/a.wav"}) {
    SCOPED_TRACE(address);
    fs::remove(OPENED);
    ASSERT_EQ(window_test::eval_js(main->view, "location.href = '" + address + "'; 'ready'"),
              "\"ready\"");
    EXPECT_TRUE(window_test::pump_until([] { return !opened_addresses().empty(); }))
        << "no application was started";
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{address});
    EXPECT_EQ(window_test::eval_js(main->view, "window.stillHere"), "\"yes\"");
    EXPECT_EQ(window_test::uri_of(main->view), GENERATOR);
  }
}

TEST(OutsideAddress, OneClickOnTheTitleBarLogoOpensTheWebsiteOnceAndTheViewStays) {
  REQUIRE_DISPLAY();
  auto* main = window_test::open_main_window();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(window_test::pump_until([&] {
    return window_test::loaded(main->view, test::PAGE_PATH) &&
           window_test::eval_js(main->view, "!!document.querySelector('.tb .hfl')") == "true";
  })) << "no flip logo in the title bar";
  // The logo's middle in the window's coordinates.
  const std::string middle = window_test::eval_js(
      main->view,
      "(() => { const r = document.querySelector('.tb .hfl').getBoundingClientRect();"
      " return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()");
  int page_x = 0;
  int page_y = 0;
  ASSERT_EQ(std::sscanf(middle.c_str(), "\"%d %d\"", &page_x, &page_y), 2) << middle;
  int x = 0;
  int y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(main->view), GTK_WIDGET(main->window),
                                               page_x, page_y, &x, &y));
  fs::remove(OPENED);

  const std::string xid = window_test::xid_of(main->window);
  window_test::run_command({"xdotool", "windowactivate", "--sync", xid});
  window_test::run_command({"xdotool", "mousemove", "--window", xid, std::to_string(x),
                            std::to_string(y), "click", "1"});
  ASSERT_TRUE(window_test::pump_until([] { return !opened_addresses().empty(); }))
      << "the browser was never started";
  // A later opening of another address: a second start for the logo would have come before it.
  window_test::eval_js(main->view, "window.open('https://example.com/after-the-logo'); 1");
  ASSERT_TRUE(window_test::pump_until([] {
    const auto seen = opened_addresses();
    return std::ranges::find(seen, "https://example.com/after-the-logo") != seen.end();
  }));
  auto seen = opened_addresses();
  std::ranges::sort(seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"https://example.com/after-the-logo",
                                            "https://hollowfern.de"}));
  EXPECT_EQ(window_test::eval_js(main->view, "location.href"), "\"" + GENERATOR + "\"");
  EXPECT_EQ(window_test::uri_of(main->view), GENERATOR);
}

}  // namespace
