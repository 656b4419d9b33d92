/*
 * Runs small loopback servers on background threads so that client tests can look at what was
 * sent. One wraps cpp-httplib, with or without TLS, and records requests before they are routed;
 * the other works on plain sockets, sends one fixed answer and keeps request heads unparsed. In
 * both, the constructor starts the thread, the destructor stops and joins it, and a mutex guards
 * the records shared with the test.
 */
#include "test_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

namespace {

const std::string DATA = std::string(PELVAN_SOURCE_DIR) + "/tests/unit/data/";

int bound_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    throw std::runtime_error("socket");
  // The port stays 0 here, so the kernel picks a free one, which getsockname reads back below. The
  // caller owns the returned descriptor.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("bind");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::vector<std::uint8_t> test_ca() {
  std::ifstream file(DATA + "test-ca.pem", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TestServer::TestServer(Tls tls, const std::function<void(httplib::Server&)>& routes, int port) {
  if (tls == Tls::on) {
    server_ = std::make_unique<httplib::SSLServer>((DATA + "test-server.pem").c_str(),
                                                   (DATA + "test-server-key.pem").c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Runs before route lookup, so a request that matches no route is recorded too; Unhandled lets
  // routing go on.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    const std::lock_guard lock(mutex_);
    requests_.push_back({request.method, request.path, request.headers, request.body});
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Without it, small TLS records wait out delayed ACKs on loopback.
  server_->set_tcp_nodelay(true);
  routes(*server_);
  if (port == 0)
    port = server_->bind_to_any_port("127.0.0.1");
  else if (!server_->bind_to_port("127.0.0.1", port))
    port = -1;
  if (port <= 0)
    throw std::runtime_error("cannot bind the test server");
  base_ = (tls == Tls::on ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // In httplib, stop() has no effect on a server that is not running yet, so without this wait an
  // early destructor could join a thread that never ends.
  while (!server_->is_running())
    std::this_thread::yield();
}

TestServer::~TestServer() {
  server_->stop();
  thread_.join();
}

std::vector<RecordedRequest> TestServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

RawServer::RawServer(std::string response) : response_(std::move(response)) {
  listener_ = bound_socket(port_);
  ::listen(listener_, 16);
  thread_ = std::thread([this] { serve(); });
}

// Shutting the listener down makes the blocked accept fail, which ends serve(). The descriptor is
// closed only after the join, so the thread cannot meet a reused number.
RawServer::~RawServer() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

void RawServer::serve() {
  for (;;) {
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0)
      return;
    std::string head;
    char buffer[4096];
    // The blank line may be split over two reads, so the whole head is searched each time.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0)
        break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    {
      const std::lock_guard lock(mutex_);
      // The + 2 keeps the last line's CRLF and drops the blank line: for "GET / HTTP/1.1" alone,
      // find gives 14 and 16 characters are kept.
      heads_.push_back(head.substr(0, head.find("\r\n\r\n") + 2));
    }
    // The response says "Connection: close": any unread body is dropped with the socket.
    [[maybe_unused]] const ssize_t sent =
        ::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL);
    ::shutdown(connection, SHUT_WR);
    // Closing with unread data would make the kernel reset the connection, and the client could
    // lose the response.
    while (::read(connection, buffer, sizeof buffer) > 0) {
    }
    ::close(connection);
  }
}

std::vector<std::string> RawServer::heads() const {
  const std::lock_guard lock(mutex_);
  return heads_;
}

int closed_port() {
  int port = 0;
  ::close(bound_socket(port));
  return port;
}

}  // namespace test
