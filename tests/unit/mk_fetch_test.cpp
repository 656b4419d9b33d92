/*
 * Tests the fetch command from argument checks to the JSON reply. The dispatch tests go through
 * dispatch_command and look at refusals: wrong names, bad arguments, and addresses outside the
 * fixed portal prefix. The fixture tests call portal::mk_fetch directly with a target that names a
 * local server, so real exchanges can run. Answers arrive either in a log that can be waited on
 * or, for the many-calls test, on a GLib main loop. The last test checks the reply writer alone.
 */
#include "portal/mk_fetch.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "portal/portal_host.h"
#include "portal/portal_json.h"
#include "recording_responder.h"
#include "shell/base64.h"
#include "shell/gobject_ptr.h"
#include "shell/runtime.h"
#include "test_servers.h"

namespace {

using nlohmann::json;
using test::AnswerLog;
using test::TestServer;

const std::string PREFIX(portal::PORTAL_PREFIX);

// The log is shared with the responder, so it can still be read once the invocation has been moved
// away or destroyed.
shell::Invocation invocation(const std::shared_ptr<AnswerLog>& log, std::string command,
                             shell::Arguments arguments, int caller = 0) {
  return {std::move(command), std::move(arguments),
          std::make_unique<test::RecordingResponder>(log, caller)};
}

// Sends through dispatch_command and returns the one answer.
test::Answer dispatch(shell::Arguments arguments) {
  auto log = std::make_shared<AnswerLog>();
  {
    // The call is destroyed at the end of this block, before the wait. An invocation left
    // unanswered would therefore show up as a rejection and not as a hang.
    auto call = invocation(log, "mk_fetch", std::move(arguments));
    portal::dispatch_command(call);
  }
  const auto answers = log->wait_for(1);
  EXPECT_EQ(answers.size(), 1u);
  // The default Answer lets a caller go on to its own checks after the count above has failed,
  // without indexing an empty list.
  return answers.empty() ? test::Answer{} : answers[0];
}

TEST(DispatchCommand, TakesOnlyMkFetchByteForByte) {
  // The explicit length of 9 keeps the trailing NUL in the name. Built from the literal alone, the
  // string would stop there and equal the valid command.
  for (const std::string& name :
       std::vector<std::string>{"MK_FETCH", "mk_fetch ", " mk_fetch", "mk_fetc", "mk_fetchx",
                                std::string("mk_fetch\0", 9), "plugin:mk_fetch", ""}) {
    auto log = std::make_shared<AnswerLog>();
    auto call = invocation(log, name, json::object());
    portal::dispatch_command(call);
    // Read without waiting and while the call is still alive, so the rejection must come from
    // dispatch_command itself before it returns, not from the invocation being dropped.
    ASSERT_EQ(log->answers().size(), 1u) << name;
    EXPECT_FALSE(log->answers()[0].ok) << name;
    EXPECT_EQ(log->answers()[0].payload, shell::command_not_found(name).message) << name;
  }
}

TEST(DispatchCommand, RejectsTheFirstFailingArgumentBeforeTestingThePrefix) {
  struct Case {
    json arguments;
    std::string key;
    std::string detail;
  };
  // This address would be refused by the prefix test, so getting an argument error instead proves
  // that the arguments are checked first. The order is url, method, body, headers: with both body
  // and headers wrong, body is the one reported. A header value of the wrong type is reported as
  // an expected string, while headers that are no map at all are reported as an expected map.
  const std::string outside = "https://elsewhere.example/";
  const Case cases[] = {
      {json::object(), "url", "missing field `url`"},
      {json::array(), "url", "missing field `url`"},
      {"x", "url", "missing field `url`"},
      {5, "url", "missing field `url`"},
      {nullptr, "url", "missing field `url`"},
      {{{"url", nullptr}, {"method", "GET"}}, "url", "invalid type: null, expected a string"},
      {{{"url", 7}, {"method", "GET"}}, "url", "invalid type: number, expected a string"},
      {{{"url", outside}}, "method", "missing field `method`"},
      {{{"url", PREFIX}, {"method", nullptr}}, "method", "invalid type: null, expected a string"},
      {{{"url", outside}, {"method", "GET"}, {"body", 1}},
       "body",
       "invalid type: number, expected a string"},
      {{{"url", outside}, {"method", "GET"}, {"body", json::array()}, {"headers", 1}},
       "body",
       "invalid type: array, expected a string"},
      {{{"url", outside}, {"method", "GET"}, {"headers", "x"}},
       "headers",
       "invalid type: string, expected a map of strings"},
      {{{"url", outside}, {"method", "GET"}, {"headers", {{"a", "1"}, {"b", 2}}}},
       "headers",
       "invalid type: number, expected a string"},
  };
  for (const Case& c : cases) {
    const auto answer = dispatch(c.arguments);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, shell::invalid_arguments("mk_fetch", c.key, c.detail).message)
        << c.arguments.dump();
  }
}

TEST(DispatchCommand, RejectsRawBytes) {
  // A byte vector selects the raw form of the arguments, which is refused before any field is
  // looked up.
  const auto answer = dispatch(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, shell::raw_arguments("mk_fetch").message);
}

TEST(DispatchCommand, RefusesAddressesOutsideThePortalPrefixAsWritten) {
  const std::string host(portal::PORTAL_HOST);
  std::string upper_host = host;
  for (char& c : upper_host)
    c = static_cast<char>(g_ascii_toupper(c));
  // The prefix is compared as text, with no URL normalising. An upper-case scheme or host, an
  // explicit default port, or a missing final slash is refused even though a URL parser would see
  // the same place. The two addresses that merely begin with the host name show why the slash
  // after it matters.
  for (const std::string& url :
       {"https://" + host, "HTTPS://" + host + "/", "Https://" + host + "/",
        "https://" + upper_host + "/", "https://" + host + ":443/", "https://user@" + host + "/",
        "https://" + host + ".evil.example/", "https://" + host + "evil/", "http://" + host + "/",
        " " + PREFIX, std::string("")}) {
    // Both required arguments are present and well typed, so only the prefix test can refuse this
    // call.
    const auto answer = dispatch(json{{"url", url}, {"method", "GET"}});
    EXPECT_FALSE(answer.ok) << url;
    EXPECT_EQ(answer.payload, "nicht erlaubt") << url;
  }
}

// Holds what a call needs besides its arguments: the target, made of the allowed prefix and the
// test CA, and a log for tests that need just one.
class MkFetch : public ::testing::Test {
 protected:
  void run(shell::Invocation call, const std::string& base) {
    // The slash is added here, so callers pass the server's base without one.
    target_ = {base + "/", ca_};
    portal::mk_fetch(std::move(call), target_);
  }
  std::vector<std::uint8_t> ca_ = test::test_ca();
  portal::PortalTarget target_;
  std::shared_ptr<AnswerLog> log_ = std::make_shared<AnswerLog>();
};

TEST_F(MkFetch, NullBodyAndHeadersAreAbsent) {
  // The three shapes, explicit nulls, an empty map and missing keys, must produce the same
  // request.
  for (const json& arguments :
       {json{{"method", "POST"}, {"body", nullptr}, {"headers", nullptr}},
        json{{"method", "POST"}, {"headers", json::object()}}, json{{"method", "POST"}}}) {
    // A new server for each round makes head 0 the request of that round.
    test::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto with_url = arguments;
    with_url["url"] = server.base() + "/p";
    auto log = std::make_shared<AnswerLog>();
    run(invocation(log, "mk_fetch", with_url), server.base());
    ASSERT_TRUE(log->wait_for(1).at(0).ok) << log->answers().at(0).payload;
    // Only the client's own header lines: no length, and nothing of the page.
    std::vector<std::string> names;
    const std::string head = server.heads().at(0);
    // Each step starts at the CRLF before a header line. The loop ends when the CRLF it finds is
    // the last two bytes, so it relies on the head ending in exactly one.
    for (std::size_t line = head.find("\r\n"); line + 2 < head.size();
         line = head.find("\r\n", line + 2)) {
      // For a head starting "GET /p HTTP/1.1", the first CRLF is at 15 and the colon after Host at
      // 21, so the name begins at 17 and is 21 - 15 - 2 = 4 long.
      names.push_back(head.substr(line + 2, head.find(':', line) - line - 2));
    }
    // Compared as a whole list, so order and letter case count as well as the absence of other
    // headers.
    const std::vector<std::string> client_only{"Host", "User-Agent", "Accept", "accept-encoding"};
    EXPECT_EQ(names, client_only) << head;
  }
}

TEST_F(MkFetch, AnAddressEqualToThePrefixPasses) {
  test::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  run(invocation(log_, "mk_fetch", json{{"url", server.base() + "/"}, {"method", "GET"}}),
      server.base());
  EXPECT_TRUE(log_->wait_for(1).at(0).ok);
  // The prefix's closing slash is also the request path, so nothing needs to follow it.
  EXPECT_TRUE(server.heads().at(0).starts_with("GET / HTTP/1.1\r\n"));
}

// An HTTP error status is still a response, so the promise side resolves; rejection is for
// exchanges that yield none.
TEST_F(MkFetch, ResolvesEveryStatusWithTheResponse) {
  TestServer server(TestServer::Tls::on, [](httplib::Server& s) {
    s.Get("/fail", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("oops", "application/octet-stream");
    });
  });
  run(invocation(log_, "mk_fetch", json{{"url", server.base() + "/fail"}, {"method", "GET"}}),
      server.base());
  const auto answer = log_->wait_for(1).at(0);
  ASSERT_TRUE(answer.ok) << answer.payload;
  const auto result = json::parse(answer.payload);
  EXPECT_EQ(result["status"], 500);
  EXPECT_EQ(shell::base64_decode(result["body"].get<std::string>()), "oops");
  // Looks at the raw text because parsing would lose the order of the keys.
  EXPECT_TRUE(answer.payload.starts_with(R"({"status":500,"headers":{)")) << answer.payload;
}

TEST_F(MkFetch, WritesAnEmptyHeaderMapAsBraces) {
  // A 204 has no body, so the reply can end after the status line without any header giving a
  // length.
  test::RawServer server("HTTP/1.1 204 No Content\r\n\r\n");
  run(invocation(log_, "mk_fetch", json{{"url", server.base() + "/"}, {"method", "GET"}}),
      server.base());
  const auto answer = log_->wait_for(1).at(0);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.payload, R"({"status":204,"headers":{},"body":""})");
}

TEST_F(MkFetch, RejectsWithTheJobsErrorText) {
  // Nothing listens on this port, so the failure happens at connection time and the error text
  // starts with the full address.
  const std::string base = "http://127.0.0.1:" + std::to_string(test::closed_port());
  run(invocation(log_, "mk_fetch", json{{"url", base + "/x"}, {"method", "GET"}}), base);
  const auto answer = log_->wait_for(1).at(0);
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.payload.starts_with(base + "/x: connection failed: ")) << answer.payload;
}

// Hands each answer to the main loop's thread, as the shell's reply to a page does.
class MainLoopResponder : public shell::Responder {
 public:
  // Shared by all responders of one run. It has to outlive each queued delivery, since those hold
  // a reference to it.
  struct Sink {
    std::vector<test::Answer> answers;  // touched on the main thread only
    GMainLoop* loop = nullptr;
    std::size_t expected = 0;
  };
  MainLoopResponder(Sink& sink, int caller) : sink_(sink), caller_(caller) {}
  void answer(shell::Result<std::string> outcome) override {
    // The delivery carries its own answer and a reference to the sink, not to this responder,
    // which may be gone by the time the loop runs the callback. GLib frees it through the destroy
    // function passed last.
    auto* delivery = new Delivery{sink_, test::as_answer(caller_, std::move(outcome))};
    // Called from a worker thread, this queues the callback on the loop's context and wakes it,
    // which is what keeps the answer list on one thread without a lock.
    g_main_context_invoke_full(
        g_main_loop_get_context(sink_.loop), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto& d = *static_cast<Delivery*>(data);
          d.sink.answers.push_back(std::move(d.answer));
          // Checked after the append, so the last expected answer is already stored when the loop
          // is told to quit.
          if (d.sink.answers.size() == d.sink.expected)
            g_main_loop_quit(d.sink.loop);
          return G_SOURCE_REMOVE;
        },
        delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
  }

 private:
  struct Delivery {
    Sink& sink;
    test::Answer answer;
  };
  Sink& sink_;
  int caller_;
};

TEST_F(MkFetch, ManyCallsInFlightAreEachAnsweredOnceWhileTheMainLoopRuns) {
  constexpr int CALLS = 200;
  // All handlers wait on copies of one shared future, so a single set_value lets every one of them
  // go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TestServer server(TestServer::Tls::on, [&](httplib::Server& s) {
    // Each held request occupies a pool thread. With fewer threads than calls, the later requests
    // would never reach their handler and the release would not come.
    s.new_task_queue = [] { return new httplib::ThreadPool(CALLS + 8); };
    s.Get(R"(/n/(\d+))", [released](const httplib::Request& request, httplib::Response& response) {
      released.wait();
      // The reply repeats the number from the path, which later ties each body to its caller.
      response.set_content(request.matches[1], "application/octet-stream");
    });
  });
  // Set before any task starts, because the tasks read it through this from other threads.
  target_ = {server.base() + "/", ca_};

  pelvan::Handle<GMainContext, g_main_context_unref> context(g_main_context_new());
  // The test gets its own context, so sources on the global default one cannot interfere. The push
  // must be undone on this same thread.
  g_main_context_push_thread_default(context.get());
  shell::GMainLoopPtr loop(g_main_loop_new(context.get(), FALSE));
  MainLoopResponder::Sink sink{{}, loop.get(), CALLS};
  for (int i = 0; i < CALLS; ++i) {
    const json arguments{{"url", server.base() + "/n/" + std::to_string(i)}, {"method", "GET"}};
    // The shared pointer keeps the lambda copyable, while the invocation itself is moved out once,
    // inside the task.
    auto call = std::make_shared<shell::Invocation>("mk_fetch", arguments,
                                                    std::make_unique<MainLoopResponder>(sink, i));
    shell::Runtime::shared().spawn([this, call] { portal::mk_fetch(std::move(*call), target_); });
  }
  // The loop keeps turning while every exchange is held open by the server; once all of
  // them have arrived there, they are let go.
  struct Watch {
    // Lives on this stack frame and is reached by the idle source through a raw pointer, so that
    // source must be destroyed before the frame ends.
    TestServer& server;
    std::promise<void>& release;
    int turns = 0;
    bool released = false;
  } watch{server, release};
  pelvan::Handle<GSource, g_source_unref> idle(g_idle_source_new());
  g_source_set_callback(
      idle.get(),
      [](gpointer data) -> gboolean {
        auto& w = *static_cast<Watch*>(data);
        ++w.turns;
        // Until all 200 requests have reached the server, the source stays active and is called
        // again on each free turn of the loop.
        if (w.server.requests().size() < static_cast<std::size_t>(CALLS))
          return G_SOURCE_CONTINUE;
        // A promise can be set only once; a second call throws. The flag tells the code after the
        // loop whether it has been done.
        w.release.set_value();
        w.released = true;
        return G_SOURCE_REMOVE;
      },
      &watch, nullptr);
  g_source_attach(idle.get(), context.get());
  // A generous bound only keeps a broken build from hanging.
  pelvan::Handle<GSource, g_source_unref> guard(g_timeout_source_new_seconds(120));
  g_source_set_callback(
      guard.get(),
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop.get(), nullptr);
  g_source_attach(guard.get(), context.get());
  // Returns when the 200th answer has been stored, or when the guard fires after 120 seconds.
  g_main_loop_run(loop.get());
  // The handles drop only this function's references, and an attached source is also held by its
  // context. Destroying detaches it, and does nothing more to one that has already been removed.
  g_source_destroy(guard.get());
  g_source_destroy(idle.get());
  // After a timeout the handlers are still blocked, and the server's threads with them, so they
  // are freed here before the checks can leave the test.
  if (!watch.released)
    release.set_value();
  g_main_context_pop_thread_default(context.get());

  // More than one turn means that the loop was not blocked while the exchanges were open.
  EXPECT_GT(watch.turns, 1);
  ASSERT_EQ(sink.answers.size(), static_cast<std::size_t>(CALLS));
  std::set<int> callers;
  for (const auto& answer : sink.answers) {
    ASSERT_TRUE(answer.ok) << answer.payload;
    // Inserting a caller a second time gives false. With 200 answers and no repeats, each call has
    // been answered once.
    EXPECT_TRUE(callers.insert(answer.caller).second) << "answered twice: " << answer.caller;
    EXPECT_EQ(shell::base64_decode(json::parse(answer.payload)["body"].get<std::string>()),
              std::to_string(answer.caller));
  }
}

TEST_F(MkFetch, AnswersInTheOrderTheExchangesFinish) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TestServer server(TestServer::Tls::on, [&](httplib::Server& s) {
    s.Get("/slow", [released](const httplib::Request&, httplib::Response& response) {
      released.wait();
      response.set_content("slow", "application/octet-stream");
    });
    s.Get("/fast", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("fast", "application/octet-stream");
    });
  });
  target_ = {server.base() + "/", ca_};
  // The slow call is spawned first, so answers given in starting order would fail the check on the
  // first one.
  for (const auto& [caller, path] : {std::pair{1, "/slow"}, std::pair{2, "/fast"}}) {
    auto call = invocation(log_, "mk_fetch", json{{"url", server.base() + path}, {"method", "GET"}},
                           caller);
    auto shared = std::make_shared<shell::Invocation>(std::move(call));
    shell::Runtime::shared().spawn(
        [this, shared] { portal::mk_fetch(std::move(*shared), target_); });
  }
  // The slow exchange is still held by the server here, so only the fast one can be in.
  const auto first = log_->wait_for(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].caller, 2);
  // Has to come before the next wait, which would otherwise wait for an answer the server is still
  // holding back.
  release.set_value();
  // The list holds all answers so far, so index 0 is still the fast one and index 1 is the new
  // arrival.
  const auto both = log_->wait_for(2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].caller, 1);
}

TEST(PortalResponseJson, WritesCompactJsonWithTheStandardEscapes) {
  portal::PortalResponse response;
  response.status = 65535;
  response.headers = {{"a\"b\\", std::string("\b\f\n\r\t\x01\x1f\x7f", 8) + "\xc3\xa9/"},
                      {"z", "1"}};
  // Already base64 text: the writer copies the body as it is and does not encode it again.
  response.body = "QUJD";
  EXPECT_EQ(portal::write_portal_response(response),
            "{\"status\":65535,\"headers\":{\"a\\\"b\\\\\":\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f"
            "\xc3\xa9/\",\"z\":\"1\"},\"body\":\"QUJD\"}");
}

}  // namespace
