/*
 * Runs portal::fetch_from_portal() against local servers and checks both what goes over the wire
 * and what comes back. A test builds a PortalRequest and sends it through fetch(), which adds the
 * test CA to the trusted roots it passes. It then looks at the status, headers and base64 body of
 * the response, or at the error's message, whose opening words tell the kind of failure.
 * TestServer answers through httplib routes and records parsed requests, while RawServer sends
 * fixed bytes and keeps what it received as text, for cases where the exact spelling counts. One
 * test feeds portal::BodySink directly, without a server.
 */
#include "portal/portal_request.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "portal/portal_body.h"
#include "shell/base64.h"
#include "test_servers.h"

namespace {

using portal::HeaderMap;
using portal::MAX_PORTAL_BODY;
using portal::PortalRequest;
using test::TestServer;

// Packs the text as one complete gzip member. Members can be joined, as gzip(a) + gzip(b), and the
// decoding tests rely on that.
std::string gzip(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound() gives the largest size the output can reach, so the single deflate() call with
  // Z_FINISH below is enough. The unused rest is cut off by total_out.
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

const std::vector<std::uint8_t>& ca() {
  static const std::vector<std::uint8_t> pem = test::test_ca();
  return pem;
}

// Passes the test CA as the roots, so that servers with Tls::on are accepted. Tests of the
// built-in roots call fetch_from_portal() without this second argument.
auto fetch(PortalRequest request) {
  return portal::fetch_from_portal(std::move(request), ca());
}

// The fields are given in the order url, method, body, headers. The two empty optionals mean no
// body at all and no headers from the page, which differs from an empty body.
PortalRequest get(const std::string& url) {
  return {url, "GET", std::nullopt, std::nullopt};
}

bool has(const httplib::Headers& headers, const std::string& name) {
  return headers.find(name) != headers.end();
}

// A missing header becomes a visible word, so a test can expect absence by comparing strings and a
// failure prints something readable.
std::string value(const httplib::Headers& headers, const std::string& name) {
  const auto found = headers.find(name);
  return found == headers.end() ? "<absent>" : found->second;
}

// Answers /echo with the request body and its method.
void echo_routes(httplib::Server& server) {
  // The method in front tells apart answers to requests without a body: a plain GET gives "GET:",
  // and a POST of abc gives "POST:abc".
  const auto echo = [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.method + ":" + request.body, "application/octet-stream");
  };
  server.Get("/echo", echo);
  server.Post("/echo", echo);
  server.Put("/echo", echo);
  server.Delete("/echo", echo);
  server.Options("/echo", echo);
}

TEST(PortalRequest, TalksHttpsToAServerOfTheGivenRoots) {
  TestServer server(TestServer::Tls::on, echo_routes);
  auto response = fetch(get(server.base() + "/echo"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(shell::base64_decode(response->body), "GET:");
}

TEST(PortalRequest, TheBuiltInRootsRefuseTheTestCa) {
  TestServer server(TestServer::Tls::on, echo_routes);
  const std::string url = server.base() + "/echo";
  // Without the second argument the test CA is unknown, so the connection fails while TLS is being
  // set up. The server must therefore have seen no request.
  auto response = portal::fetch_from_portal(get(url));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().message.starts_with(url + ": connection failed: "))
      << response.error().message;
  EXPECT_TRUE(server.requests().empty());
}

TEST(PortalRequest, DropsHostAndContentLengthOfThePage) {
  TestServer server(TestServer::Tls::off, echo_routes);
  auto response =
      fetch({server.base() + "/echo", "POST", "abc",
             HeaderMap{{"Host", "evil.example"}, {"content-LENGTH", "99"}, {"X-Further", "kept"}}});
  ASSERT_TRUE(response) << response.error().message;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(value(requests[0].headers, "Host"), server.base().substr(7));
  EXPECT_EQ(value(requests[0].headers, "Content-Length"), "3");
  EXPECT_EQ(value(requests[0].headers, "X-Further"), "kept");
  EXPECT_EQ(shell::base64_decode(response->body), "POST:abc");
}

// The raw server's fixed answer; it reads request heads only.
const std::string PLAIN_OK = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

TEST(PortalRequest, SendsContentLengthOnlyWithABody) {
  struct Case {
    std::optional<std::string> body;
    std::optional<std::string> content_length;
  };
  // An empty body and no body are different requests: the first announces length 0, the second
  // sends no length. The length counts bytes, not characters: the two bytes of the umlaut and then
  // b and c make 4. The literal is split because "\xa4bc" would be read as one long hex escape.
  for (const Case& c : {Case{"", "0"}, Case{std::nullopt, std::nullopt},
                        Case{"\xc3\xa4"
                             "bc",
                             "4"}}) {
    test::RawServer server(PLAIN_OK);
    auto response = fetch({server.base() + "/", "POST", c.body, std::nullopt});
    ASSERT_TRUE(response) << response.error().message;
    const std::string head = server.heads().at(0);
    EXPECT_EQ(head.find("\r\nContent-Length: "),
              c.content_length ? head.find("\r\nContent-Length: " + *c.content_length + "\r\n")
                               : std::string::npos)
        << head;
    // The client adds no content type or expectation of its own to a body.
    EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
    EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
  }
}

TEST(PortalRequest, SendsTheBodyAsGiven) {
  TestServer server(TestServer::Tls::off, echo_routes);
  // The text is UTF-8 while the header below names another charset. The bytes must arrive
  // unchanged, since the content type is passed on and not acted upon.
  const std::string body = "{\"t\":\"gr\xc3\xbc\xc3\x9f\"}\n";
  auto response = fetch({server.base() + "/echo", "PUT", body,
                         HeaderMap{{"Content-Type", "text/plain; charset=latin1"}}});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(shell::base64_decode(response->body), "PUT:" + body);
}

TEST(PortalRequest, SendsTheMethodWordAsReceived) {
  for (const std::string method : {"get", "FROB", "PATCH", "post"}) {
    test::RawServer server(PLAIN_OK);
    // The query belongs to the request line, the fragment does not: "/path?q=1#frag" goes out as
    // "/path?q=1". The method keeps its case, so "get" must not turn into "GET".
    auto response = fetch({server.base() + "/path?q=1#frag", method, std::nullopt, std::nullopt});
    ASSERT_TRUE(response) << response.error().message;
    ASSERT_EQ(server.heads().size(), 1u);
    EXPECT_TRUE(server.heads()[0].starts_with(method + " /path?q=1 HTTP/1.1\r\n"))
        << server.heads()[0];
  }
}

TEST(PortalRequest, HeadWaitsForNoBodyInAnyCase) {
  for (const std::string method : {"HEAD", "head"}) {
    // The answer announces 1000 bytes and gzip but ends after its headers. A client that waited
    // for the body would fail or hang, and one that tried to unpack it would find no gzip stream.
    // The announced length still has to reach the page.
    test::RawServer server(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Encoding: gzip\r\n\r\n");
    auto response = fetch({server.base() + "/", method, std::nullopt, std::nullopt});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(response->headers["content-length"], "1000");
    EXPECT_TRUE(server.heads()[0].starts_with(method + " / HTTP/1.1\r\n"));
  }
}

// The body goes out with its length, as with any other method, and the answer's length
// announces nothing to wait for.
TEST(PortalRequest, HeadSendsItsBodyAndWaitsForNoAnswerBody) {
  for (const std::string method : {"HEAD", "head"}) {
    test::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nX-Seen: yes\r\n\r\n");
    auto response = fetch({server.base() + "/", method, "abc", std::nullopt});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(response->headers["x-seen"], "yes");
    // received() is read here rather than heads(), because the body after the blank line is
    // checked too.
    const std::string sent = server.received().at(0);
    EXPECT_TRUE(sent.starts_with(method + " / HTTP/1.1\r\n")) << sent;
    EXPECT_NE(sent.find("\r\nContent-Length: 3\r\n"), std::string::npos) << sent;
    EXPECT_TRUE(sent.ends_with("\r\n\r\nabc")) << sent;
  }
}

// Nothing that differs from the request may go out: the request fails before sending.
TEST(PortalRequest, SendsNothingWhenTheRequestCannotGoOutAsAsked) {
  struct Case {
    const char* name;
    std::string path;
    std::string method;
    // The words that follow the address in the error message, before the details.
    std::string kind;
  };
  // The NUL cases give the length explicitly, as a string built from the bare literal would end at
  // the NUL and become the harmless path "/a". The last case has a method made of valid letters
  // but ten million of them, so it fails as a network error and not as a bad method.
  const Case cases[] = {
      {"NUL in the address", std::string("/a\0b", 4), "GET", "bad URL"},
      {"NUL at the end", std::string("/a\0", 3), "GET", "bad URL"},
      {"a method the client refuses", "/", std::string(10'000'000, 'M'), "network error"},
  };
  for (const Case& c : cases) {
    test::RawServer server(PLAIN_OK);
    const std::string url = server.base() + c.path;
    auto response = fetch({url, c.method, std::nullopt, std::nullopt});
    EXPECT_FALSE(response) << c.name;
    // The check above does not stop the test, so that the remaining cases still run. The error may
    // only be read when there is no response.
    if (!response) {
      EXPECT_TRUE(response.error().message.starts_with(url + ": " + c.kind + ": ")) << c.name;
    }
    const auto heads = server.heads();
    // The text after << is evaluated only when the check fails, so at(0) is not reached on an
    // empty list.
    EXPECT_TRUE(heads.empty()) << c.name << ": " << heads.at(0).substr(0, 80);
  }
}

TEST(PortalRequest, AddsTheClientsDefaultHeadersUnlessThePageSetsThem) {
  struct Case {
    HeaderMap page;
    std::string accept;
    std::string accept_encoding;
    // Whether the client names itself: its own User-Agent begins with "curl/", and one from the
    // page replaces it.
    bool curl_agent;
  };
  // A header from the page replaces the default of the same name in any case, as "accept-encoding"
  // shows. A Range also removes the offer of gzip, although the page did not touch that header:
  // part of a gzip stream could not be relied on to unpack.
  const Case cases[] = {
      {{}, "*/*", "gzip", true},
      {{{"Accept", "text/plain"}, {"User-Agent", "page"}}, "text/plain", "gzip", false},
      {{{"accept-encoding", "br"}}, "*/*", "br", true},
      {{{"Range", "bytes=0-1"}}, "*/*", "<absent>", true},
  };
  for (const Case& c : cases) {
    TestServer server(TestServer::Tls::off, echo_routes);
    ASSERT_TRUE(fetch({server.base() + "/echo", "GET", std::nullopt, c.page}));
    const auto headers = server.requests().at(0).headers;
    EXPECT_EQ(value(headers, "Accept"), c.accept);
    EXPECT_EQ(value(headers, "Accept-Encoding"), c.accept_encoding);
    EXPECT_EQ(value(headers, "User-Agent").starts_with("curl/"), c.curl_agent);
  }
}

TEST(PortalRequest, TrimsTheValuesOfThePage) {
  test::RawServer server(PLAIN_OK);
  // Blanks and tabs at both ends go, and a value with nothing left is still sent, as the name and
  // a colon. X-Empty and x-empty are separate entries of the map, and each gets its own line.
  ASSERT_TRUE(fetch({server.base() + "/", "GET", std::nullopt,
                     HeaderMap{{"X-Padded", " \tvalue  "}, {"X-Empty", ""}, {"x-empty", " "}}}));
  const std::string head = server.heads().at(0);
  EXPECT_NE(head.find("\r\nX-Padded: value\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Empty:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nx-empty:\r\n"), std::string::npos) << head;
}

TEST(PortalRequest, RefusesABadHeaderBeforeSendingAnything) {
  // In order: a line break that would start another header, bytes outside ASCII, a blank in the
  // name, and an empty name.
  const HeaderMap bad[] = {
      {{"X-Value", "line\r\nInjected: yes"}},
      {{"X-Value", "gr\xc3\xbc\xc3\x9f"}},
      {{"X Name", "v"}},
      {{"", "v"}},
  };
  for (const HeaderMap& headers : bad) {
    TestServer server(TestServer::Tls::off, echo_routes);
    auto response = fetch({server.base() + "/echo", "GET", std::nullopt, headers});
    ASSERT_FALSE(response);
    // This check runs before the address is used, so the text does not start with it.
    EXPECT_TRUE(response.error().message.starts_with("bad header: ")) << response.error().message;
    // A good request follows on the same server. If it is the only one recorded, nothing of the
    // refused request arrived before it.
    ASSERT_TRUE(fetch(get(server.base() + "/echo")));
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(PortalRequest, RefusesAMethodThatIsNoToken) {
  // The first word would end the request line and begin a second request if it were written out as
  // it is. The empty word and the one with a blank would break the request line too.
  for (const std::string method : {"GET / HTTP/1.1\r\nX-Smuggled: 1\r\n\r\nGET", "", "G T"}) {
    TestServer server(TestServer::Tls::off, echo_routes);
    auto response = fetch({server.base() + "/echo", method, std::nullopt, std::nullopt});
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().message.starts_with(server.base() + "/echo: bad method"));
    EXPECT_TRUE(server.requests().empty());
  }
}

// Proxy and certificate settings of the environment must not reach the client.
TEST(PortalRequest, IgnoresTheEnvironment) {
  TestServer plain(TestServer::Tls::off, echo_routes);
  TestServer secure(TestServer::Tls::on, echo_routes);
  // Nothing listens on this port, so any request that went through the proxy would fail.
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(test::closed_port());
  const std::string data = std::string(PELVAN_SOURCE_DIR) + "/tests/unit/data";
  const std::pair<const char*, std::string> variables[] = {
      {"http_proxy", dead_proxy},
      {"HTTPS_PROXY", dead_proxy},
      {"https_proxy", dead_proxy},
      {"ALL_PROXY", dead_proxy},
      {"SSL_CERT_FILE", data + "/test-ca.pem"},
      {"SSL_CERT_DIR", data},
      {"CURL_CA_BUNDLE", data + "/test-ca.pem"}};
  for (const auto& [name, value] : variables)
    g_setenv(name, value.c_str(), TRUE);
  // The first request must succeed although the proxy is dead. The second uses the built-in roots
  // and must fail although the variables point to the very CA that would let it through.
  auto through_proxy = fetch(get(plain.base() + "/echo"));
  auto trusted_from_environment = portal::fetch_from_portal(get(secure.base() + "/echo"));
  // The variables are removed before any check, because a failed ASSERT leaves the function at
  // once and would leave them set for the tests that follow.
  for (const auto& [name, value] : variables)
    g_unsetenv(name);
  EXPECT_TRUE(through_proxy) << through_proxy.error().message;
  ASSERT_FALSE(trusted_from_environment);
  EXPECT_NE(trusted_from_environment.error().message.find("connection failed"), std::string::npos);
}

TEST(PortalRequest, AnswersOfAnyStatusAreResponses) {
  TestServer server(TestServer::Tls::off, [](httplib::Server& s) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content(R"({"error":"nope"})", "application/json");
    });
    s.Get("/broken",
          [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
  });
  // An error status is the portal's answer and is handed on with its body. Only a failure to get
  // an answer counts as an error.
  auto missing = fetch(get(server.base() + "/missing"));
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(shell::base64_decode(missing->body), R"({"error":"nope"})");
  auto broken = fetch(get(server.base() + "/broken"));
  ASSERT_TRUE(broken) << broken.error().message;
  EXPECT_EQ(broken->status, 500);
}

TEST(PortalRequest, KeepsTheFirstCleanValueOfEachHeaderName) {
  test::RawServer server(
      "HTTP/1.1 200 OK\r\n"
      "Set-Cookie: first=1\r\n"
      "set-cookie: second=2\r\n"
      "X-Umlaut: gr\xc3\xbc\xc3\x9f\r\n"
      "X-Umlaut: clean\r\n"
      "X-Padded:   padded value \t \r\n"
      "X-Nbsp: \xc2\xa0wide\xc2\xa0\r\n"
      "X-Overlong: \xc0\xa0wide\r\n"  // a space spelt in two bytes is no space
      "X-Control: a\x01z\r\n"
      "Bad Name: dropped\r\n"
      "Content-Length: 0\r\n"
      "Connection: close\r\n\r\n");
  auto response = fetch(get(server.base() + "/"));
  ASSERT_TRUE(response) << response.error().message;
  // Names come out in lower case. The first value decides for its name: x-umlaut is missing
  // although its second value is plain, because the first one is not. A no-break space in proper
  // UTF-8 is trimmed like a blank, whereas the overlong spelling and the control character drop
  // their headers.
  const HeaderMap expected{{"set-cookie", "first=1"},
                           {"x-padded", "padded value"},
                           {"x-nbsp", "wide"},
                           {"content-length", "0"},
                           {"connection", "close"}};
  EXPECT_EQ(response->headers, expected);
}

TEST(PortalRequest, LeavesOutInterimAnswersAndTrailers) {
  // The 103 block comes before the real answer and the trailer after the body. Neither the link
  // nor x-trailer may show up among the headers.
  test::RawServer server(
      "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
      "2\r\nok\r\n0\r\nX-Trailer: late\r\n\r\n");
  auto response = fetch(get(server.base() + "/"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(shell::base64_decode(response->body), "ok");
  const HeaderMap expected{{"transfer-encoding", "chunked"}, {"connection", "close"}};
  EXPECT_EQ(response->headers, expected);
}

// Only a status line at the start of a block (the first answer, after an interim one) starts
// new headers; anywhere else "HTTP/..." is a line whose name is no token.
TEST(PortalRequest, AStatusLineStartsNewHeadersOnlyAtTheStartOfABlock) {
  struct Case {
    const char* name;
    std::string answer;
    HeaderMap expected;
  };
  // If a status line inside the block started new headers, the first case would lose its content
  // type. If one in a trailer did, the second would end up with text/evil. Only the third case has
  // a block that really begins anew, so x-early is dropped there.
  const Case cases[] = {
      {"inside the block",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nHTTP/1.1: x\r\nX-Real: yes\r\n"
       "HTTP/1.0 200 OK: y\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
       {{"content-type", "application/json"},
        {"x-real", "yes"},
        {"content-length", "2"},
        {"connection", "close"}}},
      {"in a trailer",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
       "Connection: close\r\n\r\n2\r\nok\r\n0\r\nHTTP/1.1: x\r\nContent-Type: text/evil\r\n\r\n",
       {{"content-type", "application/json"},
        {"transfer-encoding", "chunked"},
        {"connection", "close"}}},
      {"after an interim answer",
       "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 200 OK\r\nX-Real: yes\r\n"
       "Content-Length: 2\r\nConnection: close\r\n\r\nok",
       {{"x-real", "yes"}, {"content-length", "2"}, {"connection", "close"}}},
  };
  for (const Case& c : cases) {
    test::RawServer server(c.answer);
    auto response = fetch(get(server.base() + "/"));
    EXPECT_TRUE(response) << c.name << ": " << response.error().message;
    if (!response)
      continue;
    EXPECT_EQ(response->status, 200) << c.name;
    EXPECT_EQ(shell::base64_decode(response->body), "ok") << c.name;
    EXPECT_EQ(response->headers, c.expected) << c.name;
  }
}

// The answer's header block must have ended (its blank line) for the answer to count.
TEST(PortalRequest, AnAnswerCutInsideItsHeaderBlockFailsTheJob) {
  // The cuts fall inside a header name, after a whole line but before the blank one, right after
  // the status line, and inside the block that follows an interim answer.
  const std::string cuts[] = {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Len",
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
      "HTTP/1.1 200 OK\r\n",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-Real: yes\r\n",
  };
  for (const auto tls : {TestServer::Tls::off, TestServer::Tls::on}) {
    for (const std::string& cut : cuts) {
      test::RawServer server(cut, tls);
      const std::string url = server.base() + "/";
      for (const std::string method : {"GET", "HEAD"}) {
        auto response = fetch({url, method, std::nullopt, std::nullopt});
        EXPECT_FALSE(response) << url << " " << method << " " << cut << " gave status "
                               << response->status;
        if (response)
          continue;
        // No body had begun, so this is a network error and not an error in reading the body. HEAD
        // fails alike, although it would not have read a body anyway.
        EXPECT_TRUE(response.error().message.starts_with(url + ": network error: "))
            << response.error().message;
      }
    }
  }
}

TEST(PortalRequest, RefusesMoreThanAHundredHeaderFields) {
  for (const int fields : {100, 101}) {
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
    // Content-Length is the first field, so counting starts at 1: for 100 the loop adds X-1 to
    // X-99, for 101 also X-100. The status line does not count.
    for (int i = 1; i < fields; ++i)
      answer += "X-" + std::to_string(i) + ": v\r\n";
    test::RawServer server(answer + "\r\n");
    const std::string url = server.base() + "/";
    auto response = fetch(get(url));
    if (fields == 100) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->headers.size(), 100u);
    } else {
      ASSERT_FALSE(response);
      EXPECT_TRUE(response.error().message.starts_with(url + ": ")) << response.error().message;
    }
  }
}

TEST(PortalRequest, DecodesGzipAndDropsItsEncodingHeaders) {
  const std::string text(100000, 'z');
  struct Case {
    std::string encoding;
    std::string sent;
    // Whether the client unpacks the body. If not, the page gets the bytes as sent, together with
    // the headers that describe them.
    bool decoded;
  };
  // Exactly one gzip layer is unpacked, under either name and in any case, and "identity" beside
  // it changes nothing. Two layers, or gzip over an encoding the client does not unpack, are left
  // wholly alone: "br, gzip" is not half undone. The x-gzip case holds two joined members, and
  // both have to come out.
  const Case cases[] = {{"gzip", gzip(text), true},
                        {"x-gzip", gzip(text) + gzip("tail"), true},
                        {"GZIP", gzip(text), true},
                        {"X-Gzip", gzip(text), true},
                        {"gzip, identity", gzip(text), true},
                        {"Identity,gzip", gzip(text), true},
                        {"gzip, gzip", gzip(gzip(text)), false},
                        {"br, gzip", gzip("br"), false},
                        {"deflate", "raw", false}};
  for (const Case& c : cases) {
    TestServer server(TestServer::Tls::off, [&](httplib::Server& s) {
      s.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", c.encoding);
        response.set_content(c.sent, "application/octet-stream");
      });
    });
    auto response = fetch(get(server.base() + "/"));
    ASSERT_TRUE(response) << response.error().message;
    if (c.decoded) {
      EXPECT_EQ(shell::base64_decode(response->body), c.encoding == "x-gzip" ? text + "tail" : text)
          << c.encoding;
      // Both headers describe the packed bytes and would be wrong for the unpacked body.
      EXPECT_FALSE(response->headers.contains("content-encoding"));
      EXPECT_FALSE(response->headers.contains("content-length"));
    } else {
      EXPECT_EQ(shell::base64_decode(response->body), c.sent) << c.encoding;
      EXPECT_EQ(response->headers["content-encoding"], c.encoding);
      EXPECT_EQ(response->headers["content-length"], std::to_string(c.sent.size()));
    }
  }
}

TEST(PortalRequest, ACorruptOrCutGzipBodyFailsTheJob) {
  const std::string whole = gzip(std::string(5000, 'q'));
  std::string corrupt = whole;
  // XOR with a mask that is not zero changes the byte whatever its value was.
  corrupt[20] = static_cast<char>(corrupt[20] ^ 0x5A);
  for (const std::string& sent :
       {corrupt, whole.substr(0, whole.size() / 2), std::string("junk")}) {
    TestServer server(TestServer::Tls::off, [&](httplib::Server& s) {
      s.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(sent, "application/octet-stream");
      });
    });
    const std::string url = server.base() + "/";
    auto response = fetch(get(url));
    ASSERT_FALSE(response);
    // Part of the text may already be unpacked when the damage shows, but the whole request fails
    // and no shortened body is returned.
    EXPECT_TRUE(response.error().message.starts_with(url + ": error reading body: "))
        << response.error().message;
  }
}

TEST(PortalRequest, ABodyEndingBeforeItsAnnouncedLengthFailsTheJob) {
  // Five of the 100 announced bytes arrive. Unlike the cut at the size limit, an early end is an
  // error.
  test::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
  const std::string url = server.base() + "/";
  auto response = fetch(get(url));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().message.starts_with(url + ": error reading body: "))
      << response.error().message;
}

TEST(PortalRequest, CutsTheBodySilentlyAtTheLimit) {
  // This must stay above MAX_PORTAL_BODY, or nothing would be cut.
  constexpr std::size_t SENT = 70'000'000;
  TestServer server(TestServer::Tls::off, [](httplib::Server& s) {
    s.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          SENT, "application/octet-stream",
          [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::string chunk(std::min<std::size_t>(length, 1 << 16), '\0');
            for (std::size_t i = 0; i < chunk.size(); ++i) {
              // Each byte follows from its position, so lost or repeated pieces show up. Since 251
              // does not divide the chunk size, a chunk of 65536 bytes sent twice would shift the
              // pattern by 25.
              chunk[i] = static_cast<char>((offset + i) % 251);
            }
            return sink.write(chunk.data(), chunk.size());
          });
    });
  });
  auto response = fetch(get(server.base() + "/big"));
  ASSERT_TRUE(response) << response.error().message;
  // The header keeps the length the server announced, not that of the shortened body. It is the
  // only sign of the cut that this response shows.
  EXPECT_EQ(response->headers["content-length"], std::to_string(SENT));
  const std::string body = shell::base64_decode(response->body).value_or("");
  ASSERT_EQ(body.size(), MAX_PORTAL_BODY);
  // A sample every 4093 bytes keeps the check quick. The steps may miss the end, so the last byte
  // is checked separately below.
  for (std::size_t i = 0; i < body.size(); i += 4093) {
    ASSERT_EQ(static_cast<unsigned char>(body[i]), i % 251) << "at " << i;
  }
  EXPECT_EQ(static_cast<unsigned char>(body.back()), (MAX_PORTAL_BODY - 1) % 251);
}

// What lies beyond the cut is never read as part of the body, so damage only there (here a
// gzip member's check sum) cannot fail an answer that is cut silently; short of the cut it does.
TEST(PortalBody, DamageBeyondTheCutIsCutWithTheRest) {
  std::string damaged = gzip(std::string(5000, 'y'));
  // A gzip member ends in eight bytes, the check sum and then the length, so this is the first
  // byte of the check sum.
  damaged[damaged.size() - 8] ^= 1;  // the member's CRC-32
  // The lead-in stops 4096 bytes short of the limit. The 5000 bytes of the damaged member then
  // overrun it by 904, which puts its check sum beyond the cut. Without the lead-in all 5000 fit
  // and the check sum counts.
  const std::string lead_in = gzip(std::string(MAX_PORTAL_BODY - 4096, '\0'));
  for (const bool crosses_the_cut : {true, false}) {
    portal::BodySink sink(true);
    if (crosses_the_cut)
      sink.take(lead_in);
    sink.take(damaged);
    // finish() is called on a moved sink, so nothing may be taken in after it. Each round makes a
    // new one.
    const auto body = std::move(sink).finish();
    if (crosses_the_cut) {
      ASSERT_TRUE(body) << body.error().message;
      EXPECT_EQ(body->size(), MAX_PORTAL_BODY);
    } else {
      ASSERT_FALSE(body);
      EXPECT_TRUE(body.error().message.starts_with("corrupt gzip stream")) << body.error().message;
    }
  }
}

// /to/<n> redirects n times with the given status, then answers with the request it got.
void redirect_routes(httplib::Server& server, int status) {
  // The status is captured by value because the handlers run after redirect_routes() has returned.
  const auto hop = [status](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.matches[1]);
    if (left == 0) {
      response.set_content(request.method + ":" + request.body, "application/octet-stream");
      return;
    }
    response.status = status;
    // The path counts down: /to/2 leads to /to/1 and then to /to/0, which answers.
    response.set_header("Location", "/to/" + std::to_string(left - 1));
  };
  server.Get(R"(/to/(\d+))", hop);
  server.Post(R"(/to/(\d+))", hop);
  server.Put(R"(/to/(\d+))", hop);
  server.Options(R"(/to/(\d+))", hop);
  server.Delete(R"(/to/(\d+))", hop);
}

TEST(PortalRequest, FollowsRedirectsByTheirStatusAndMethod) {
  struct Case {
    int status;
    std::string method;
    int final_status;
    std::string final_method;  // of the request that got the final answer
  };
  // 301, 302 and 303 are followed with GET. 307 and 308 keep the method and are followed for GET
  // and OPTIONS, but for POST and PUT the redirect itself is returned as the answer. 300 and 305
  // are not followed, even with a Location.
  const Case cases[] = {
      {301, "PUT", 200, "GET"},         {302, "POST", 200, "GET"},   {303, "OPTIONS", 200, "GET"},
      {302, "GET", 200, "GET"},         {303, "DELETE", 200, "GET"}, {307, "GET", 200, "GET"},
      {308, "OPTIONS", 200, "OPTIONS"}, {307, "POST", 307, "POST"},  {308, "PUT", 308, "PUT"},
      {300, "GET", 300, "GET"},         {305, "GET", 305, "GET"},
  };
  for (const Case& c : cases) {
    TestServer server(TestServer::Tls::off,
                      [&](httplib::Server& s) { redirect_routes(s, c.status); });
    auto response = fetch({server.base() + "/to/1", c.method, "payload",
                           HeaderMap{{"Cookie", "c=1"}, {"authorization", "a"}, {"X-Kept", "k"}}});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, c.final_status) << c.status << " " << c.method;
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, c.final_method) << c.status << " " << c.method;
    if (c.final_status == 200) {
      // The second request carries no body and no length, even where the method stays the same, as
      // with OPTIONS. Cookie and Authorization go as well, although the redirect stays on the same
      // server; other headers are kept.
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(shell::base64_decode(response->body), c.final_method + ":");
      EXPECT_FALSE(has(requests[1].headers, "Content-Length"));
      EXPECT_FALSE(has(requests[1].headers, "Cookie"));
      EXPECT_FALSE(has(requests[1].headers, "Authorization"));
      EXPECT_EQ(value(requests[1].headers, "X-Kept"), "k");
    } else {
      EXPECT_EQ(requests.size(), 1u);
    }
  }
}

TEST(PortalRequest, RedirectsMayLeaveTheHostAndTurnAnyOtherMethodWordIntoGet) {
  TestServer target(TestServer::Tls::off, echo_routes);
  for (const std::string method : {"get", "head", "FROB"}) {
    // After the redirect "head" has become GET, so the client must now read a body, which it did
    // not do for the first answer.
    test::RawServer server("HTTP/1.1 302 Found\r\nLocation: " + target.base() +
                           "/echo\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto response = fetch({server.base() + "/", method, std::nullopt, std::nullopt});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(shell::base64_decode(response->body), "GET:");
  }
}

TEST(PortalRequest, FollowsFourRedirectsAndFailsOnTheFifth) {
  TestServer server(TestServer::Tls::off, [](httplib::Server& s) { redirect_routes(s, 302); });
  // /to/4 takes four redirects to reach /to/0. From /to/5 the fourth leads to /to/1, whose answer
  // is the fifth redirect, and the error names that address instead of the first one.
  auto four = fetch(get(server.base() + "/to/4"));
  ASSERT_TRUE(four) << four.error().message;
  EXPECT_EQ(four->status, 200);
  auto five = fetch(get(server.base() + "/to/5"));
  ASSERT_FALSE(five);
  EXPECT_TRUE(five.error().message.starts_with(server.base() + "/to/1: too many redirects"))
      << five.error().message;
}

TEST(PortalRequest, AnyThreeHundredAfterFourRedirectsFails) {
  TestServer server(TestServer::Tls::off, [](httplib::Server& s) {
    s.Get(R"(/to/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      const int left = std::stoi(request.matches[1]);
      // A 304 leads nowhere, yet it counts by its number. After three redirects it is returned as
      // the answer; after four it fails like one redirect too many.
      response.status = left == 0 ? 304 : 301;
      if (left > 0)
        response.set_header("Location", "/to/" + std::to_string(left - 1));
    });
  });
  auto four = fetch(get(server.base() + "/to/3"));
  ASSERT_TRUE(four) << four.error().message;
  EXPECT_EQ(four->status, 304);
  auto five = fetch(get(server.base() + "/to/4"));
  ASSERT_FALSE(five);
  EXPECT_TRUE(five.error().message.starts_with(server.base() + "/to/0: too many redirects"));
}

TEST(PortalRequest, FailuresWithoutAResponseNameTheAddressAndTheKind) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x";
  // A label of 64 letters is one longer than DNS allows, and .invalid is reserved never to exist,
  // so the lookup cannot succeed.
  const std::string unknown = "http://" + std::string(64, 'a') + ".invalid/x";
  struct Case {
    std::string url;
    std::string kind;
  };
  for (const Case& c : {Case{refused, "connection failed"}, Case{unknown, "name lookup failed"},
                        Case{"https://exa mple/", "bad URL"}}) {
    auto response = fetch(get(c.url));
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().message.starts_with(c.url + ": " + c.kind + ": "))
        << response.error().message;
  }
}

TEST(PortalRequest, RefusesRedirectsToOtherSchemes) {
  test::RawServer server(
      "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
  auto response = fetch(get(server.base() + "/"));
  ASSERT_FALSE(response);
  // The message names the target that was refused, not the address the page asked for.
  EXPECT_TRUE(response.error().message.starts_with("file:///etc/passwd: scheme not supported"))
      << response.error().message;
}

}  // namespace
