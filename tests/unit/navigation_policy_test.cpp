// Which addresses the main window's webview may show, and which go to the default browser.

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
        // A host, but not a web scheme.
        Case{"file://server/share/sound.wav", true, {}}, Case{"ftp://example.com/pub/", true, {}},
        Case{"ws://example.com/socket", true, {}},
        // Local hosts with any port.
        Case{"http://localhost/", true, {}}, Case{"http://localhost:1430/app", true, {}},
        Case{"https://LOCALHOST:9000/", true, {}}, Case{"http://tauri.localhost/", true, {}},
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
        Case{"http://Example.com:80/Path", false, "http://example.com/Path"}));

}  // namespace
