// The program's files as the page's own fetch() receives them through the real scheme:
// status, content type and the origin that may read them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window_session.h"
#include "page_address.h"
#include "window_support.h"

namespace {

// Initialised before main, so the call has been made before the test opens a window.
const auto HOME = window_test::use_private_home();

struct Served {
  const char* path;
  const char* content_type;
};

TEST(AppScheme, AnswersEachFileWithItsTypeAndTheAppOrigin) {
  REQUIRE_DISPLAY();
  auto* main = window_test::open_main_window();
  ASSERT_NE(main, nullptr);
  // The fetches below run inside this page, so it has to be loaded before the first one.
  ASSERT_TRUE(
      window_test::pump_until([&] { return window_test::loaded(main->view, test::PAGE_PATH); }));

  // The manifest's address is expected as text/html, like the page addresses above it, so the type
  // does not simply follow the suffix.
  const std::vector<Served> files = {
      {"/pelvan-sfx/index.html", "text/html"},
      {"/pelvan-sfx/", "text/html"},
      {"/index.html", "text/html"},
      {"/pelvan-sfx/manifest.webmanifest", "text/html"},
      {"/assets/hf-zoomhud.js", "text/javascript"},
      {"/assets/pelvan-prices.json", "application/json"},
      {"/assets/appicons/pelvan-sfx-180.png", "image/png"},
      {"/assets/logo-word-white.png", "image/png"},
  };
  for (const Served& file : files) {
    SCOPED_TRACE(file.path);
    // no-store keeps the HTTP cache out of the answer, and reading the body makes a transfer that
    // breaks off reject the script.
    const std::string seen = window_test::await_js(
        main->view, std::string("const r = await fetch('") + file.path +
                        "', {cache: 'no-store'}); await r.arrayBuffer();"
                        " return [r.status, r.headers.get('content-type'),"
                        " r.headers.get('access-control-allow-origin')].join(' ');");
    // The script's string comes back as JSON text, hence the quotes around the expected value.
    EXPECT_EQ(seen, std::string("\"200 ") + file.content_type + " pelvan://localhost\"");
  }
}

}  // namespace
