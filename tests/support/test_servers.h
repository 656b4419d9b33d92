#pragma once
// Local servers on 127.0.0.1 for the portal client tests: cpp-httplib for ordinary
// exchanges, and a raw socket recorder for request lines httplib would refuse.

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct RecordedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;
};

// The test CA (PEM) that signed the TLS server's certificate.
std::vector<std::uint8_t> test_ca();

class TestServer {
 public:
  enum class Tls { off, on };
  // Listens on `port` of 127.0.0.1, or on a free one when it is 0.
  TestServer(Tls tls, const std::function<void(httplib::Server&)>& routes, int port = 0);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://localhost:<port>", without a trailing "/".
  const std::string& base() const { return base_; }
  std::vector<RecordedRequest> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string base_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// Answers every connection with one fixed response and keeps each request's head as sent
// (request line and header lines, each ending in CRLF). With TLS it speaks through the test
// server certificate, so that broken answers can be tried over TLS as well.
class RawServer {
 public:
  explicit RawServer(std::string response, TestServer::Tls tls = TestServer::Tls::off);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://localhost:<port>", without a trailing "/".
  std::string base() const;
  std::vector<std::string> heads() const;
  // Everything each connection sent, body included, until the client closed it; waits for
  // the connections that are still open.
  std::vector<std::string> received() const;

 private:
  struct TlsContext;
  void serve();
  std::string response_;
  std::unique_ptr<TlsContext> tls_;  // null: plain TCP
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::vector<std::string> received_;
  mutable std::condition_variable all_received_;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

}  // namespace test
