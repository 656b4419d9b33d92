// Outside web addresses open in the default browser, mail, phone and text message addresses in
// their own application; other addresses the webview cannot show open nothing. The webview stays
// on its page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main_window_session.h"
#include "page_address.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;

// A default handler for web, mail, phone, text message, file transfer, file share and remote shell
// addresses that only notes each address it was given, one line per start, registered the way a
// desktop registers a browser, in this process's private home.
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
      << "x-scheme-handler/tel;x-scheme-handler/sms;x-scheme-handler/ftp;x-scheme-handler/ssh;"
      << "x-scheme-handler/smb;x-scheme-handler/sftp;\n";
  std::ofstream defaults(home / "config" / "mimeapps.list");
  defaults << "[Default Applications]\n";
  for (const char* scheme : {"http", "https", "mailto", "tel", "sms", "ftp", "ssh", "smb", "sftp"})
    defaults << "x-scheme-handler/" << scheme << "=pelvan-test-browser.desktop\n";
  return opened;
}

const auto HOME = window_test::use_private_home();
const auto OPENED = install_test_browser(HOME);

// The addresses the browser was started with, oldest first.
std::vector<std::string> opened_addresses() {
  return window_test::lines_of(OPENED);
}

const std::string GENERATOR{test::PAGE_URL};

// The main window once the generator page has loaded in it, active for the pointer, or null.
window_test::MainWindow* generator_window() {
  auto* main = window_test::open_main_window();
  const bool loaded = main && window_test::pump_until(
                                  [&] { return window_test::loaded(main->view, test::PAGE_PATH); });
  if (!loaded)
    return nullptr;
  window_test::run_command(
      {"xdotool", "windowactivate", "--sync", window_test::xid_of(main->window)});
  return main;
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
      // International names reach the browser the way the webview writes them.
      {"a script going to an international name",
       "location.href = 'https://m\u00fcnchen.example/'; 'ready'", false,
       "https://xn--mnchen-3ya.example/"},
      {"a script going to a name with a joiner where one belongs",
       "location.href = 'https://\u0628\u200c\u0628.example/'; 'ready'", false,
       "https://xn--ngba799q.example/"},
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

// How the page asks the webview to go to an address.
enum class Via { click, location, frame };

struct Request {
  Via via;
  std::string address;
};

void PrintTo(const Request& request, std::ostream* out) {
  constexpr const char* VIA[] = {"a click on a link to ", "a script setting the location to ",
                                 "a frame showing "};
  *out << VIA[static_cast<int>(request.via)] << request.address;
}

// Makes the page ask for `request.address` the way `request.via` says: a link covering the page
// clicked with the pointer, a script's location change, or a frame.
void ask_for(const window_test::MainWindow& main, const Request& request) {
  const std::string address = nlohmann::json(request.address).dump();
  switch (request.via) {
    case Via::click:
      ASSERT_EQ(window_test::eval_js(
                    main.view, "{ const a = document.createElement('a'); a.href = " + address +
                                   "; a.textContent = 'out'; a.id = 'outside-link';"
                                   "a.style.cssText = 'position:fixed;inset:0;z-index:2147483647;"
                                   "display:block'; document.body.append(a); } 'ready'"),
                "\"ready\"");
      ASSERT_TRUE(window_test::click_element(main, "document.getElementById('outside-link')"));
      break;
    case Via::location:
      ASSERT_EQ(window_test::eval_js(main.view, "location.href = " + address + "; 'ready'"),
                "\"ready\"");
      break;
    case Via::frame:
      ASSERT_EQ(window_test::eval_js(
                    main.view, "{ const f = document.createElement('iframe'); f.src = " + address +
                                   "; f.id = 'outside-frame';"
                                   "document.body.append(f); } 'ready'"),
                "\"ready\"");
      break;
  }
}

void remove_requests(WebKitWebView* view) {
  window_test::eval_js(view,
                       "document.getElementById('outside-link')?.remove();"
                       "document.getElementById('outside-frame')?.remove(); 1");
}

// The addresses the view asked the navigation hook about, oldest first. The hook has answered
// each by the time the main loop runs again.
class Decisions {
 public:
  Decisions()
      : signal_(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW)),
        hook_(g_signal_add_emission_hook(signal_, 0, note, this, nullptr)) {}
  ~Decisions() { g_signal_remove_emission_hook(signal_, hook_); }
  Decisions(const Decisions&) = delete;
  Decisions& operator=(const Decisions&) = delete;

  std::vector<std::string> seen;

 private:
  static gboolean note(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
    if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) {
      WebKitURIRequest* request = webkit_navigation_action_get_request(
          webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      static_cast<Decisions*>(data)->seen.emplace_back(webkit_uri_request_get_uri(request));
    }
    return TRUE;
  }

  guint signal_;
  gulong hook_;
};

// Marks the document, so that a page that replaced it shows.
void mark_page(WebKitWebView* view) {
  ASSERT_EQ(window_test::eval_js(view, "window.stillHere = 'yes'"), "\"yes\"");
}

void expect_page_stayed(WebKitWebView* view) {
  EXPECT_EQ(window_test::eval_js(view, "window.stillHere"), "\"yes\"");
  EXPECT_EQ(window_test::uri_of(view), GENERATOR);
}

// Goes back to a marked generator page if a request took the view elsewhere.
void back_to_the_generator(WebKitWebView* view) {
  if (window_test::eval_js(view, "window.stillHere") == "\"yes\"")
    return;
  webkit_web_view_load_uri(view, GENERATOR.c_str());
  ASSERT_TRUE(window_test::pump_until([&] {
    return window_test::loaded(view, test::PAGE_PATH) &&
           window_test::eval_js(view, "location.href") == "\"" + GENERATOR + "\"";
  }));
  mark_page(view);
}

// Each request opens nothing and the page stays. A later opening of a web address shows that
// nothing was started before it.
void expect_refused(const window_test::MainWindow& main, const std::vector<Request>& requests) {
  mark_page(main.view);
  const std::string later = "https://example.com/after-the-refusal";
  for (const Request& request : requests) {
    SCOPED_TRACE(::testing::PrintToString(request));
    fs::remove(OPENED);
    const Decisions decisions;
    ASSERT_NO_FATAL_FAILURE(ask_for(main, request));
    ASSERT_TRUE(window_test::pump_until([&] { return !decisions.seen.empty(); }))
        << "the view never asked where to go";
    EXPECT_EQ(decisions.seen, std::vector<std::string>{request.address});
    window_test::eval_js(main.view, "window.open('" + later + "'); 1");
    EXPECT_TRUE(window_test::pump_until([&] {
      const auto seen = opened_addresses();
      return std::ranges::find(seen, later) != seen.end();
    })) << "the later address never reached the browser";
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{later});
    expect_page_stayed(main.view);
    remove_requests(main.view);
    back_to_the_generator(main.view);
  }
}

// The webview cannot show these itself; the desktop gets them as the webview handed them over,
// blanks kept, and without a hand-over the view replaced the page with its error page.
TEST(OutsideAddress, MailPhoneAndTextAddressesGoToTheirApplicationAndThePageStays) {
  REQUIRE_DISPLAY();
  auto* main = generator_window();
  ASSERT_NE(main, nullptr);
  mark_page(main->view);

  for (const Request& request :
       std::vector<Request>{{Via::location, "mailto:info@example.com?subject=Hallo"},
                            {Via::location, "tel:+4930123456"},
                            {Via::location, "sms:+4930123456"},
                            // German numbers and named mail addresses are written with blanks.
                            {Via::click, "tel:+49 30 123456"},
                            {Via::click, "mailto:Info Team <info@example.com>"},
                            {Via::location, "sms:+49 30 123456"}}) {
    SCOPED_TRACE(::testing::PrintToString(request));
    fs::remove(OPENED);
    ASSERT_NO_FATAL_FAILURE(ask_for(*main, request));
    EXPECT_TRUE(window_test::pump_until([] { return !opened_addresses().empty(); }))
        << "no application was started";
    EXPECT_EQ(opened_addresses(), std::vector<std::string>{request.address});
    expect_page_stayed(main->view);
    remove_requests(main->view);
  }
}

// Only mail, phone and text message addresses may start a program on the desktop: a page's
// script, frame or link cannot start a file share, file transfer or remote shell client.
TEST(OutsideAddress, OtherAddressesTheViewCannotShowOpenNothingAndThePageStays) {
  REQUIRE_DISPLAY();
  auto* main = generator_window();
  ASSERT_NE(main, nullptr);
  expect_refused(*main, {{Via::location, "smb://evil.example/share"},
                         {Via::frame, "sftp://evil.example/x"},
                         {Via::location, "ssh://evil.example/"},
                         {Via::click, "ssh://example.com/"},
                         {Via::click, "ftp://example.com/file.txt"},
                         {Via::location, "ftp://sounds.localhost/a.wav"}});
}

// A link to a host the webview cannot load neither replaces the page with the webview's error
// page nor reaches the browser in another form.
TEST(OutsideAddress, LinksToHostsTheViewCannotLoadOpenNothingAndThePageStays) {
  REQUIRE_DISPLAY();
  auto* main = generator_window();
  ASSERT_NE(main, nullptr);
  expect_refused(*main, {{Via::click, "http://%ff.localhost/"},
                         {Via::click, "http://[::1%25.localhost]/"},
                         {Via::click, "http://xn--a.localhost/"},
                         {Via::click, "http://[:%25%40evil.com]/"},
                         {Via::click, "http:[:%%19]"},
                         // International names the webview's rules refuse: a label starting
                         // with a combining mark, a right-to-left label holding a Latin
                         // letter, a joiner with nothing to join.
                         {Via::click, "http://xn--a-wbb.localhost/"},
                         {Via::click, "http://xn--a-zhc.localhost/"},
                         {Via::click, "http://a\u200cb.localhost/"}});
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
