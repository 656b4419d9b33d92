// Which addresses the main window's webview may show, and which go to the default browser.

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/navigation_policy.h"
#include "shell/url.h"

namespace {

struct Case {
  const char* address;
  bool allowed;
  std::optional<std::string> opened;  // what the opener receives, if it is called
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.address;
}

class NavigationPolicy : public ::testing::TestWithParam<Case> {};

TEST_P(NavigationPolicy, AllowsOrHandsToTheBrowser) {
  const Case& c = GetParam();
  const auto url = shell::parse_url(c.address);
  ASSERT_TRUE(url) << c.address;
  std::vector<std::string> opened;
  const bool allowed =
      app::decide_navigation(*url, [&](const std::string& text) { opened.push_back(text); });
  EXPECT_EQ(allowed, c.allowed);
  if (c.opened) {
    EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
  } else {
    EXPECT_TRUE(opened.empty()) << "opened " << opened.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationPolicy,
    ::testing::Values(
        // The program's own content and inert documents.
        Case{"pelvan://localhost/pelvan-sfx/index.html", true, {}},
        Case{"PELVAN://localhost/index.html", true, {}},
        Case{"blob:pelvan://localhost/5b0c6a1e-2f6e-4f0a-9d3b-1a2b3c4d5e6f", true, {}},
        Case{"data:text/html,<p>hi</p>", true, {}}, Case{"about:blank", true, {}},
        // No host: the webview deals with these itself.
        Case{"mailto:info@example.com", true, {}}, Case{"file:///home/user/sound.wav", true, {}},
        Case{"tel:+49 30 123456", true, {}},
        // A host, but not a web scheme.
        Case{"file://server/share/sound.wav", true, {}}, Case{"ftp://example.com/pub/", true, {}},
        Case{"ws://example.com/socket", true, {}},
        // Local hosts with any port.
        Case{"http://localhost/", true, {}}, Case{"http://localhost:1430/app", true, {}},
        Case{"https://LOCALHOST:9000/", true, {}}, Case{"http://pelvan.localhost/", true, {}},
        Case{"https://app.localhost:8443/x?y=1", true, {}}, Case{"http://.localhost/", true, {}},
        // Look-alikes of a local host go to the browser.
        Case{"http://127.0.0.1:8080/", false, "http://127.0.0.1:8080/"},
        Case{"http://[::1]/", false, "http://[::1]/"},
        Case{"http://localhost.:8080/", false, "http://localhost.:8080/"},
        Case{"https://evillocalhost/", false, "https://evillocalhost/"},
        Case{"https://localhost.example.com/", false, "https://localhost.example.com/"},
        // Outside web addresses, in the parser's serialised form.
        Case{"https://example.com/a?b=1#c", false, "https://example.com/a?b=1#c"},
        Case{"HTTPS://Example.COM", false, "https://example.com/"},
        Case{"http://Example.com:80/Path", false, "http://example.com/Path"},
        // A bare "%" is an ordinary character for the webview, not a reason to drop the address.
        Case{"https://example.com/50%-off", false, "https://example.com/50%-off"},
        Case{"https://example.com/?rabatt=50%&x=%zz#100%", false,
             "https://example.com/?rabatt=50%&x=%zz#100%"},
        // Path, query and fragment reach the browser as written: a "%" before an escape stays a
        // "%", and escaped letters stay escaped.
        Case{"https://example.com/x%%666y?q=%%41&r=%7e#%%41%2f", false,
             "https://example.com/x%%666y?q=%%41&r=%7e#%%41%2f"},
        // Tabs and newlines are no part of an address: the browser gets it without them.
        Case{"ht\ttps://Exa\nmple.COM/a\r", false, "https://example.com/a"},
        Case{" \x01https://example.com/ \x1f", false, "https://example.com/"}));

// What the navigation hook's parser makes of odd addresses: the host and the text as the
// webview sees them, or nothing for an address the webview cannot load either.
struct Parse {
  const char* address;
  std::optional<shell::Url> url;
};

void PrintTo(const Parse& c, std::ostream* out) {
  *out << c.address;
}

class UrlParser : public ::testing::TestWithParam<Parse> {};

void count_critical(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
  ++*static_cast<int*>(data);
  ADD_FAILURE() << "GLib complained: " << message;
}

TEST_P(UrlParser, KeepsTheHostAsWrittenAndMeansWhatTheWebviewMeans) {
  const Parse& c = GetParam();
  int criticals = 0;
  const guint handler = g_log_set_handler(
      "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      count_critical, &criticals);
  const auto url = shell::parse_url(c.address);
  g_log_remove_handler("GLib", handler);
  EXPECT_EQ(criticals, 0);
  ASSERT_EQ(url.has_value(), c.url.has_value()) << (url ? url->text : "no address");
  if (!url)
    return;
  EXPECT_EQ(url->scheme, c.url->scheme);
  EXPECT_EQ(url->has_host, c.url->has_host);
  EXPECT_EQ(url->host, c.url->host);
  EXPECT_EQ(url->text, c.url->text);
}

shell::Url web(const char* scheme, const char* host, const char* text) {
  return shell::Url{scheme, host, true, text};
}

// Labels of 64 letters, in a name of more than 253: both too long for the name service.
const std::string LONG_NAME = [] {
  std::string name;
  for (int i = 0; i < 4; ++i)
    name += std::string(64, 'a') + '.';
  return name + "localhost";
}();
const std::string LONG_NAME_ADDRESS = "http://" + LONG_NAME + "/";

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParser,
    ::testing::Values(
        // An escaped host is never decoded and written back as another host or a user name:
        // the webview refuses a host that decodes to a separator.
        Parse{"http://evil.com%2f.localhost/", std::nullopt},
        Parse{"http://evil.com%40localhost/", std::nullopt},
        Parse{"http://evil.com%3a80.localhost/", std::nullopt},
        Parse{"http://a%2525b.localhost/", std::nullopt},
        Parse{"http://a%00.localhost/", std::nullopt},
        // Escapes of ordinary characters are read as those characters.
        Parse{"http://ex%61mple.COM/", web("http", "example.com", "http://example.com/")},
        Parse{"https://a%21b.example/x", web("https", "a%21b.example", "https://a%21b.example/x")},
        // Without "//" a web address still has its host, as in the webview.
        Parse{"http:localhost", web("http", "localhost", "http://localhost/")},
        Parse{"HTTP:Example.com/a", web("http", "example.com", "http://example.com/a")},
        Parse{"https:/example.com", web("https", "example.com", "https://example.com/")},
        Parse{"https:\\\\example.com\\a?b\\c",
              web("https", "example.com", "https://example.com/a?b\\c")},
        Parse{"http://evil.com\\@localhost/",
              web("http", "evil.com", "http://evil.com/@localhost/")},
        // A web address with no host at all is nothing the webview could load.
        Parse{"http://", std::nullopt}, Parse{"https:///", std::nullopt},
        Parse{"http:", std::nullopt},
        // GLib's relaxed reading leaves ";a" as a path beside the host; the webview reads it
        // as part of the host, so the address is nothing this reading can stand for.
        Parse{"https://example.com;a?b", std::nullopt},
        // Other schemes keep their text as given.
        Parse{"mailto:info@example.com",
              shell::Url{"mailto", "", false, "mailto:info@example.com"}},
        Parse{"tel:+49%2030%20123", shell::Url{"tel", "", false, "tel:+49%2030%20123"}},
        Parse{"not a url", std::nullopt},
        // Tabs and newlines anywhere, and blanks and controls at either end, are dropped before
        // the address is read, as the webview drops them: scheme and host come from one text.
        Parse{"ht\ttp://evil.com%2f.localhost/", std::nullopt},
        Parse{"http\n://evil.com%2f.localhost/", std::nullopt},
        Parse{" http://evil.com%2f.localhost/", std::nullopt},
        Parse{"\x01http://evil.com%40localhost/", std::nullopt},
        Parse{"ht\ttp://ex\r\nample.COM/a\tb", web("http", "example.com", "http://example.com/ab")},
        Parse{"\x0b https://example.com/ \x0c",
              web("https", "example.com", "https://example.com/")},
        Parse{"mail\tto:info@exa\nmple.com",
              shell::Url{"mailto", "", false, "mailto:info@example.com"}},
        // An address without an authority keeps its blanks as the webview hands it over; the
        // desktop gets it as written.
        Parse{"tel:+49 30 123456", shell::Url{"tel", "", false, "tel:+49 30 123456"}},
        Parse{"mailto:Info Team <info@example.com>",
              shell::Url{"mailto", "", false, "mailto:Info Team <info@example.com>"}},
        Parse{"sms:+49 30 123456?body=Hallo%20Welt",
              shell::Url{"sms", "", false, "sms:+49 30 123456?body=Hallo%20Welt"}},
        Parse{" tel:+49 30 123456 ", shell::Url{"tel", "", false, "tel:+49 30 123456"}},
        // Anywhere else the webview escapes a blank or refuses the address, each in its own way
        // by part and scheme, and GLib's way is another; a control it never hands over. Such
        // text is refused, not guessed at.
        Parse{"tel:+49\x0b"
              "30 123456",
              std::nullopt},
        Parse{"mailto:info\x7f@example.com", std::nullopt},
        Parse{"http:localhost/a b", std::nullopt}, Parse{"ftp://example.com/a b", std::nullopt},
        Parse{"ht\x0btp://evil.com%2f.localhost/", std::nullopt},
        Parse{"ht\x0ctp://evil.com%2f.localhost/", std::nullopt},
        Parse{"http://evil.com\x0b.localhost/", std::nullopt},
        Parse{"ftp://evil.com\x0c.localhost/", std::nullopt},
        Parse{"https://example.com/a\x01/b", std::nullopt},
        Parse{"https://example.com/\x7f", std::nullopt},
        Parse{"ssh://evil .localhost/", std::nullopt},
        Parse{"https://example.com/a b", std::nullopt},
        // A host the webview's own reading refuses: an escape that is no UTF-8, a zone in an
        // IPv6 address or an invalid one, a punycode label that decodes to nothing valid, a name
        // that maps to a separator, or a number that is no IPv4 address.
        Parse{"http://%ff.localhost/", std::nullopt}, Parse{"http://%c3.localhost/", std::nullopt},
        Parse{"http://[::1%25.localhost]/", std::nullopt},
        Parse{"http://[fe80::1%25eth0]/", std::nullopt},
        Parse{"http://[:%25%40evil.com]/", std::nullopt}, Parse{"http:[:%%19]", std::nullopt},
        Parse{"http://[:]/", std::nullopt}, Parse{"http://xn--a.localhost/", std::nullopt},
        Parse{"http://xn--zz.localhost/", std::nullopt},
        Parse{"http://XN--.localhost/", std::nullopt},
        Parse{"http://xn--abc-.localhost/", std::nullopt},
        Parse{"http://evil.com%ef%bc%8f.localhost/", std::nullopt},
        Parse{"http://1.2.3.256/", std::nullopt}, Parse{"http://evil.1/", std::nullopt},
        Parse{"http://1.2.3.4.5/", std::nullopt}, Parse{"http://0x100.0.0.1/", std::nullopt},
        Parse{"http://1..2/", std::nullopt},
        // International names its rules refuse: a label that starts with a combining mark, a
        // right-to-left label with a Latin letter or with both kinds of Arabic digits, a joiner
        // with nothing to join, punycode or written out, escaped or not.
        Parse{"http://xn--a-wbb.localhost/", std::nullopt},
        Parse{"http://\u0301a.localhost/", std::nullopt},
        Parse{"http://xn--a-zhc.localhost/", std::nullopt},
        Parse{"http://\u0627\u06f1\u0661.localhost/", std::nullopt},
        Parse{"http://a\u200cb.localhost/", std::nullopt},
        Parse{"http://a%E2%80%8Cb.localhost/", std::nullopt},
        Parse{"http://\u0628\u200c.localhost/", std::nullopt},
        // Hosts it reads: valid punycode, IPv6 and the browsers' forms of an IPv4 address.
        Parse{"http://XN--bcher-kva.localhost/",
              web("http", "xn--bcher-kva.localhost", "http://xn--bcher-kva.localhost/")},
        Parse{"https://xn--ls8h.example/",
              web("https", "xn--ls8h.example", "https://xn--ls8h.example/")},
        // Joiners where they join, as the webview writes them.
        Parse{"https://xn--ngba799q.example/",
              web("https", "xn--ngba799q.example", "https://xn--ngba799q.example/")},
        Parse{"https://xn--11b6iy14e.example/",
              web("https", "xn--11b6iy14e.example", "https://xn--11b6iy14e.example/")},
        // What the webview leaves to the name service: hyphens anywhere, empty and long labels
        // and long names.
        Parse{"http://-ab--c-.localhost/",
              web("http", "-ab--c-.localhost", "http://-ab--c-.localhost/")},
        Parse{"http://a..b.localhost/", web("http", "a..b.localhost", "http://a..b.localhost/")},
        Parse{LONG_NAME_ADDRESS.c_str(), web("http", LONG_NAME.c_str(), LONG_NAME_ADDRESS.c_str())},
        Parse{"http://[::FFFF:1.2.3.4]/",
              web("http", "::ffff:1.2.3.4", "http://[::ffff:1.2.3.4]/")},
        Parse{"http://0x7f.1/", web("http", "0x7f.1", "http://0x7f.1/")},
        Parse{"http://4294967295/", web("http", "4294967295", "http://4294967295/")},
        Parse{"http://1.2.3.4./", web("http", "1.2.3.4.", "http://1.2.3.4./")},
        Parse{"http://evil.1a/", web("http", "evil.1a", "http://evil.1a/")}));

}  // namespace
