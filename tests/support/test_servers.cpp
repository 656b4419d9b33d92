/*
 * Runs HTTP servers on background threads for tests: one built on httplib with the caller's
 * routes, the other working on raw sockets and sending a fixed response. Both bind in their
 * constructor, so the address from base() can be used as soon as the object exists. The server
 * side records what arrives, and the test's thread gets copies taken under the same mutex. Each
 * destructor first makes the serving loop end and then joins its thread.
 */
#include "test_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

namespace {

const std::string DATA = std::string(PELVAN_SOURCE_DIR) + "/tests/unit/data/";

// The zeroed address has port 0, which lets the kernel choose a free port; getsockname() then
// reads the choice back into `port`. The socket is bound but not listening, and the caller has to
// close it.
int bound_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    throw std::runtime_error("socket");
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
  // Runs on httplib's worker threads, hence the lock, and before routing, so a client that has its
  // answer finds its request in requests(). Unhandled passes the request on to the routes.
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
  // A failed bind to any port gives a negative number and a failed fixed port was mapped to -1, so
  // one check covers both.
  if (port <= 0)
    throw std::runtime_error("cannot bind the test server");
  base_ = (tls == Tls::on ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port);
  // The thread starts only after the handlers and routes are set. The loop below holds the
  // constructor until the server runs, because httplib's stop() has no effect on a server that is
  // not running yet.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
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

struct RawServer::TlsContext {
  GTlsCertificate* certificate = nullptr;
  TlsContext() = default;
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;
  ~TlsContext() {
    if (certificate)
      g_object_unref(certificate);
  }
};

namespace {

// One accepted connection, plain or through TLS (GIO's, which the tests link anyway).
class RawConnection {
 public:
  // With a certificate the fd passes to GIO and the handshake runs here, blocking the server
  // thread. If it fails, ok() is false and serve() neither reads nor answers.
  RawConnection(int fd, GTlsCertificate* certificate) : fd_(fd), tls_wanted_(certificate) {
    if (!certificate)
      return;
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);  // owns the fd from here on
    if (!socket) {
      ok_ = false;
      ::close(fd_);
      return;
    }
    GSocketConnection* base = g_socket_connection_factory_create_connection(socket);
    // Each GIO object holds its own reference to the one it wraps, so the local references can go
    // and the whole chain ends with tls_.
    g_object_unref(socket);
    tls_ = g_tls_server_connection_new(G_IO_STREAM(base), certificate, nullptr);
    g_object_unref(base);
    ok_ = tls_ && g_tls_connection_handshake(G_TLS_CONNECTION(tls_), nullptr, nullptr);
  }
  ~RawConnection() {
    if (tls_) {
      g_io_stream_close(tls_, nullptr, nullptr);
      g_object_unref(tls_);
    } else if (!tls_wanted_) {
      ::close(fd_);
    }
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return ok_; }
  long read(char* buffer, std::size_t size) {
    if (tls_)
      return g_input_stream_read(g_io_stream_get_input_stream(tls_), buffer, size, nullptr,
                                 nullptr);
    return ::read(fd_, buffer, size);
  }
  void write(const std::string& bytes) {
    if (tls_) {
      g_output_stream_write_all(g_io_stream_get_output_stream(tls_), bytes.data(), bytes.size(),
                                nullptr, nullptr, nullptr);
      return;
    }
    [[maybe_unused]] const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // An orderly end of the sending side: TLS close_notify, then FIN.
  void end_sending() {
    if (tls_)
      g_output_stream_close(g_io_stream_get_output_stream(tls_), nullptr, nullptr);
    ::shutdown(fd_, SHUT_WR);
  }

 private:
  int fd_;
  bool tls_wanted_;  // then GIO owns the fd
  GIOStream* tls_ = nullptr;
  bool ok_ = true;
};

}  // namespace

RawServer::RawServer(std::string response, TestServer::Tls tls) : response_(std::move(response)) {
  if (tls == TestServer::Tls::on) {
    tls_ = std::make_unique<TlsContext>();
    tls_->certificate = g_tls_certificate_new_from_files(
        (DATA + "test-server.pem").c_str(), (DATA + "test-server-key.pem").c_str(), nullptr);
    if (!tls_->certificate)
      throw std::runtime_error("cannot load the test server certificate");
  }
  listener_ = bound_socket(port_);
  ::listen(listener_, 16);
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  ::shutdown(listener_, SHUT_RDWR);
  // The shutdown() makes a blocked accept() fail, which ends serve(). Closing waits for the join,
  // so the descriptor's number cannot be reused while the thread may still accept on it.
  thread_.join();
  ::close(listener_);
}

std::string RawServer::base() const {
  return (tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
}

void RawServer::serve() {
  for (;;) {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0)
      return;
    RawConnection connection(fd, tls_ ? tls_->certificate : nullptr);
    std::string head;
    char buffer[4096];
    while (connection.ok() && head.find("\r\n\r\n") == std::string::npos) {
      const long n = connection.read(buffer, sizeof buffer);
      if (n <= 0)
        break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    {
      const std::lock_guard lock(mutex_);
      // The + 2 keeps the last line's CRLF and drops the blank line: in "GET / HTTP/1.1\r\n\r\n"
      // the match is at 14, so 16 characters stay. Storing this before the response goes out lets
      // a client with its answer find it in heads().
      heads_.push_back(head.substr(0, head.find("\r\n\r\n") + 2));
    }
    if (connection.ok()) {
      // The response says "Connection: close": the client ends the connection after it.
      connection.write(response_);
      connection.end_sending();
      // Collects the body and waits for the client to close. Closing a socket with unread input
      // can reset the connection and cost the client the response. The next connection is accepted
      // only after this.
      for (long n; (n = connection.read(buffer, sizeof buffer)) > 0;)
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::lock_guard lock(mutex_);
    received_.push_back(std::move(head));
    all_received_.notify_all();
  }
}

std::vector<std::string> RawServer::heads() const {
  const std::lock_guard lock(mutex_);
  return heads_;
}

std::vector<std::string> RawServer::received() const {
  std::unique_lock lock(mutex_);
  // A connection adds to heads_ first and to received_ last, so equal sizes mean that no recorded
  // connection is still being read.
  all_received_.wait(lock, [this] { return received_.size() == heads_.size(); });
  return received_;
}

int closed_port() {
  int port = 0;
  ::close(bound_socket(port));
  return port;
}

}  // namespace test
