// The page's way to the portal in the real window of the test build, whose portal is a local
// TLS server (PELVAN_PORTAL_HOST) signed by the test CA it trusts (PELVAN_TRUST_ROOTS).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "main_window_session.h"
#include "page_address.h"
#include "portal/portal_host.h"
#include "shell/base64.h"
#include "test_servers.h"
#include "window_support.h"

namespace {

using nlohmann::json;

const auto HOME = window_test::use_private_home();

// Bytes no text decoding would keep: a NUL, a lone 0xFF and UTF-8 umlauts.
const std::string BINARY(
    "Gr\xc3\xbc\xc3\x9f"
    "e\0\xff",
    9);

// Where a hostile portal sends the page on: an address holding bytes that are no UTF-8, on a
// port where nothing listens.
const std::string AWAY_ORIGIN = "https://localhost:" + std::to_string(test::closed_port());
const std::string AWAY = AWAY_ORIGIN + "/\xFF\xFE";

void portal_routes(httplib::Server& server) {
  server.Get("/api/away", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", AWAY);
  });
  // The request body comes back in a header: the recorded requests hold heads only.
  server.Post("/api/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Got", req.body);
    res.set_header("X-Portal", "ja");
    res.set_content(BINARY, "application/octet-stream");
  });
  server.Get("/api/text", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Portal", "ja");
    res.set_content("Grüße vom Portal, n=" + req.get_param_value("n"), "text/plain; charset=utf-8");
  });
  server.Post("/api/text", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Portal", "ja");
    res.set_content("erhalten: " + req.body, "text/plain; charset=utf-8");
  });
  server.Get("/api/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("fehlt", "text/plain");
  });
}

int portal_port() {
  const std::string_view host = portal::PORTAL_HOST;
  return std::stoi(std::string(host.substr(host.rfind(':') + 1)));
}

std::string header_of(const test::RecordedRequest& request, const std::string& name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? "" : found->second;
}

class Portal : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(portal::PORTAL_PREFIX.starts_with("https://localhost:"))
        << "this build's portal is " << portal::PORTAL_PREFIX << ", not a local test server";
    main_ = window_test::open_main_window();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(window_test::pump_until([&] {
      return window_test::loaded(main_->view, test::PAGE_PATH) &&
             window_test::eval_js(main_->view, "document.readyState") == "\"complete\"";
    })) << window_test::uri_of(main_->view);
  }

  // Runs `body` as an async function in the page; its value as JSON, or the text it threw.
  json page(const std::string& body) {
    const std::string text = window_test::await_js(
        main_->view, "try { " + body + " } catch (e) { return {thrown: String(e)}; }");
    return json::parse(text, nullptr, false);
  }

  test::TestServer portal_{test::TestServer::Tls::on, portal_routes, portal_port()};
  window_test::MainWindow* main_ = nullptr;
};

std::string invoke_mk_fetch(const json& request) {
  return "const value = await window.__shellBridge.invoke('mk_fetch', " + request.dump() +
         "); return {ok: true, keys: Object.keys(value), value};";
}

TEST_F(Portal, MkFetchThroughTheBridgeAnswersWithThePortalsResponse) {
  const std::string prefix(portal::PORTAL_PREFIX);
  const json answer = page(invoke_mk_fetch({{"url", prefix + "api/echo?x=1"},
                                            {"method", "POST"},
                                            {"body", "hallo"},
                                            {"headers", {{"x-test", "eins"}}}}));
  ASSERT_EQ(answer.value("ok", false), true) << answer;
  const json& response = answer.at("value");
  EXPECT_EQ(answer.at("keys"), json({"status", "headers", "body"}));
  EXPECT_EQ(response.at("status"), 201);
  EXPECT_EQ(response.at("headers").value("x-portal", ""), "ja") << response;
  EXPECT_EQ(response.at("headers").value("x-got", ""), "hallo");
  EXPECT_EQ(response.at("headers").value("content-type", ""), "application/octet-stream");
  EXPECT_EQ(response.at("body"), shell::base64_encode(BINARY));

  const auto requests = portal_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/echo");
  EXPECT_EQ(header_of(requests[0], "x-test"), "eins");
}

TEST_F(Portal, MkFetchResolvesErrorStatusesAndRefusesOtherHosts) {
  const std::string prefix(portal::PORTAL_PREFIX);
  const json missing = page(invoke_mk_fetch(
      {{"url", prefix + "api/missing"}, {"method", "GET"}, {"headers", json::object()}}));
  ASSERT_EQ(missing.value("ok", false), true) << missing;
  EXPECT_EQ(missing.at("value").at("status"), 404);
  EXPECT_EQ(missing.at("value").at("body"), shell::base64_encode("fehlt"));

  // Same path on another host, and the portal's host without its port.
  for (const char* url : {"https://example.com/api/missing", "https://localhost/api/missing"}) {
    EXPECT_EQ(page(invoke_mk_fetch({{"url", url}, {"method", "GET"}, {"headers", json::object()}})),
              json({{"thrown", "nicht erlaubt"}}))
        << url;
  }
  EXPECT_EQ(portal_.requests().size(), 1u);
}

TEST_F(Portal, PageFetchOfApiGoesThroughThePortalAndResolvesAsAResponse) {
  const struct {
    const char* call;
    json expected;
  } cases[] = {
      {"fetch('/api/text?n=2')",
       {{"response", true}, {"status", 200}, {"portal", "ja"}, {"text", "Grüße vom Portal, n=2"}}},
      {"fetch(new URL('/api/text', location.href).href, {method: 'post', body: 'hallo',"
       " headers: {'X-Test': 'zwei'}})",
       {{"response", true}, {"status", 200}, {"portal", "ja"}, {"text", "erhalten: hallo"}}},
      {"fetch('/api/missing')",
       {{"response", true}, {"status", 404}, {"portal", nullptr}, {"text", "fehlt"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page(std::string("const r = await ") + c.call +
                   "; return {response: r instanceof Response, status: r.status,"
                   " portal: r.headers.get('x-portal'), text: await r.text()};"),
              c.expected)
        << c.call;
  }
  const auto requests = portal_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/text");
  EXPECT_EQ(requests[1].method, "POST");  // the bridge sends the method in capitals
  EXPECT_EQ(header_of(requests[1], "x-test"), "zwei");
  // The page stays where it was: nothing navigated.
  EXPECT_TRUE(window_test::loaded(main_->view, test::PAGE_PATH));
}

TEST_F(Portal, FailuresWhoseTextIsNoCleanUtf8RejectWithTheWholeTextMadeValid) {
  const std::string prefix(portal::PORTAL_PREFIX);
  // The next hop fails; its text quotes the address as the portal gave it, each broken byte
  // shown as U+FFFD, and goes on with the kind of failure and the client's detail.
  const std::string away = AWAY_ORIGIN + "/\uFFFD\uFFFD: connection failed: ";
  const struct {
    const char* call;
    std::string text;
    bool whole;  // the text is all of it, not only its start
  } cases[] = {
      {"window.__shellBridge.invoke('mk_fetch', {url: MK + 'api/away', method: 'GET', "
       "headers: {}})",
       away, false},
      // The add-on script's way: the page's fetch rejects as on any failure of the portal.
      {"fetch('/api/away')", away, false},
      // A NUL in the address: the text goes on after it, up to the kind of failure.
      {"window.__shellBridge.invoke('mk_fetch', {url: MK + 'api/\\u0000Rest', method: 'GET', "
       "headers: {}})",
       prefix + "api/\uFFFDRest: bad URL: NUL byte in the address", true},
  };
  for (const auto& c : cases) {
    const json seen =
        page("const MK = " + json(prefix).dump() + "; try { const v = await " + c.call +
             "; return {resolved: String(v)}; } catch (e) {"
             " return {type: typeof e, text: typeof e === 'string' ? e : String(e)}; }");
    if (seen.value("type", "") != "string") {
      ADD_FAILURE() << c.call << " did not reject with a text: " << seen;
      continue;
    }
    const std::string text = seen.at("text");
    if (c.whole)
      EXPECT_EQ(text, c.text) << c.call;
    else
      EXPECT_TRUE(text.starts_with(c.text) && text.size() > c.text.size())
          << c.call << ": " << text;
  }
}

// A home of their own for the program's runs: the window of the tests above keeps its storage
// open in this process's home.
const std::filesystem::path RUNS_HOME = HOME / "runs";

void no_core_dump(gpointer) {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

struct ProgramRun {
  int wait_status = -1;
  std::string result;  // the page script's value as JSON, or why there is none
};

// One run of the program (tests/window/program_run.cpp) on RUNS_HOME, with `body` run in its
// page before its window is closed.
ProgramRun run_program(const std::string& body) {
  static int runs = 0;
  const std::filesystem::path result_file = RUNS_HOME / ("result-" + std::to_string(++runs));
  const auto env = window_test::environment_with_home(RUNS_HOME);
  const std::string program = PELVAN_BINARY_DIR "/tests/window/program_run";
  const gchar* argv[] = {program.c_str(), body.c_str(), result_file.c_str(), nullptr};
  ProgramRun run;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env.get(), G_SPAWN_DEFAULT,
                                no_core_dump, nullptr, nullptr, nullptr, &run.wait_status, nullptr);
  std::ostringstream result;
  result << std::ifstream(result_file).rdbuf();
  run.result = ran ? result.str() : "the program did not start";
  return run;
}

std::string describe(int wait_status) {
  if (WIFSIGNALED(wait_status))
    return "ended by signal " + std::to_string(WTERMSIG(wait_status));
  return "exit status " + std::to_string(WEXITSTATUS(wait_status));
}

// A portal that takes its time: each answer comes a second after its request.
void slow_routes(httplib::Server& server) {
  server.Get("/api/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    res.set_content("endlich", "text/plain");
  });
}

// Hundreds of exchanges still under way when the user closes the window: the program stops
// them rather than waiting for their answers, and ends with status 0, every time; what the page
// stored just before is there at the next start.
TEST(ClosingWhileThePortalIsSlow, EndsWithStatusZeroAndKeepsWhatThePageStored) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(portal::PORTAL_PREFIX.starts_with("https://localhost:")) << portal::PORTAL_PREFIX;
  test::TestServer portal(test::TestServer::Tls::on, slow_routes, portal_port());
  constexpr int RUNS = 5;
  constexpr std::size_t CALLS = 300;
  json stored = nullptr;  // what the previous run left in the page's storage
  for (int run = 1; run <= RUNS; ++run) {
    const std::size_t requests_before = portal.requests().size();
    const std::string mark = "run " + std::to_string(run);
    const ProgramRun ended =
        run_program("const prefix = " + json(portal::PORTAL_PREFIX).dump() +
                    ", calls = " + std::to_string(CALLS) + ", mark = " + json(mark).dump() + ";" +
                    R"js(
      const before = localStorage.getItem('pelvan-close-check');
      const pending = [];
      for (let i = 0; i < calls; i++) {
        pending.push(window.__shellBridge.invoke('mk_fetch',
            {url: prefix + 'api/slow?n=' + i, method: 'GET', headers: {}}));
      }
      // The first answer is in; the others are still on their way.
      await Promise.race(pending);
      localStorage.setItem('pelvan-close-check', mark);
      return before;)js");
    EXPECT_EQ(describe(ended.wait_status), "exit status 0") << "run " << run;
    EXPECT_EQ(ended.result, stored.dump()) << "run " << run;
    const std::size_t reached = portal.requests().size() - requests_before;
    EXPECT_GT(reached, 0u) << "run " << run << " reached no portal";
    EXPECT_LT(reached, CALLS) << "run " << run << " waited for every answer";
    stored = mark;
  }
}

}  // namespace
