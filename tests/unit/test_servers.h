#pragma once
// Local servers on 127.0.0.1 for the portal client tests: cpp-httplib for ordinary
// exchanges, and a raw socket recorder for request lines httplib would refuse.

#include <httplib.h>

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
// (request line and header lines, each ending in CRLF).
class RawServer {
 public:
  explicit RawServer(std::string response);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> heads() const;

 private:
  void serve();
  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

}  // namespace test
