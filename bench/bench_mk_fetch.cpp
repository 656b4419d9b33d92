// mk_fetch round trips (task, blocking job, answer) next to the same requests made with
// libcurl directly, against a loopback server.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "pelvan/handle.h"
#include "portal/mk_fetch.h"
#include "portal/portal_request.h"
#include "shell/runtime.h"
#include "test_servers.h"

namespace {

using test::TestServer;

// Bodies of the asked size ("?size=N", 1 KiB without), made once; random bytes, so that no
// compression on the way changes what is measured.
const std::string& body_of(std::size_t size) {
  // The lock covers look-up and filling, as server threads may ask at the same time. The returned
  // reference is used after the lock is gone; that works because map nodes do not move and a
  // filled body is not changed again.
  static std::mutex mutex;
  static std::map<std::size_t, std::string> bodies;
  const std::lock_guard lock(mutex);
  auto& body = bodies[size];
  // A new entry is an empty string, so any size but 0 is filled on its first request and found
  // ready later.
  if (body.size() != size) {
    // Seeding with the size gives the same bytes for a size in every run.
    std::mt19937 random(static_cast<std::uint32_t>(size));
    body.resize(size);
    for (char& c : body)
      c = static_cast<char>(random());
  }
  return body;
}

// Both servers are constructed on the first call, whichever one is asked for, and live until the
// program ends. The benchmarks call this before their loops, so construction is not timed.
TestServer& server(bool tls) {
  const auto routes = [](httplib::Server& s) {
    s.Get("/api/x", [](const httplib::Request& request, httplib::Response& response) {
      const std::size_t size =
          request.has_param("size") ? std::stoul(request.get_param_value("size")) : 1024;
      response.set_content(body_of(size), "application/octet-stream");
    });
  };
  static TestServer plain(TestServer::Tls::off, routes);
  static TestServer secure(TestServer::Tls::on, routes);
  return tls ? secure : plain;
}

std::string address(const TestServer& portal, std::size_t size) {
  return portal.base() + "/api/x?size=" + std::to_string(size);
}

// Kept in a static because curl_of hands libcurl the address of these bytes without a copy.
const std::vector<std::uint8_t>& ca() {
  static const std::vector<std::uint8_t> pem = test::test_ca();
  return pem;
}

// Carries the outcome of one call back to the waiting benchmark thread. It holds only a reference,
// so the promise must outlive it, and it can answer just once: a second set_value would throw.
class PromiseResponder : public shell::Responder {
 public:
  explicit PromiseResponder(std::promise<bool>& done) : done_(done) {}
  void answer(shell::Result<std::string> outcome) override {
    if (outcome)
      benchmark::DoNotOptimize(outcome->data());
    done_.set_value(outcome.has_value());
  }

 private:
  std::promise<bool>& done_;
};

// Each iteration is one full round trip: a new promise and invocation, a task on the shared
// runtime, and a wait for its answer. The task takes `target` by reference, which is why it is
// declared outside the loop.
void mk_fetch_of(benchmark::State& state, bool tls, std::size_t size) {
  TestServer& portal = server(tls);
  const portal::PortalTarget target{portal.base() + "/", ca()};
  const nlohmann::json arguments{{"url", address(portal, size)}, {"method", "GET"}};
  for (auto _ : state) {
    std::promise<bool> done;
    // The shared pointer lets the lambda be copied even though the responder is held by a
    // unique_ptr.
    auto call = std::make_shared<shell::Invocation>("mk_fetch", arguments,
                                                    std::make_unique<PromiseResponder>(done));
    shell::Runtime::shared().spawn([call, &target] { portal::mk_fetch(std::move(*call), target); });
    // Blocks until the answer, so there is one request in flight at a time.
    if (!done.get_future().get())
      state.SkipWithError("mk_fetch failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void mk_fetch_round_trip(benchmark::State& state) {
  mk_fetch_of(state, state.range(0) != 0, 1024);
}

// The portal request alone, on the calling thread: splits the runtime's share from the request's.
void fetch_from_portal_alone(benchmark::State& state) {
  TestServer& portal = server(state.range(0) != 0);
  const std::string url = address(portal, 1024);
  for (auto _ : state) {
    auto response = portal::fetch_from_portal({url, "GET", std::nullopt, std::nullopt}, ca());
    if (!response)
      state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(response->body.data());
  }
}

// libcurl may deliver a body in several pieces, so each is appended. Returning any other number
// than the bytes offered would make libcurl abort the transfer.
size_t keep(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void curl_of(benchmark::State& state, bool tls, std::size_t size) {
  TestServer& portal = server(tls);
  const std::string url = address(portal, size);
  // The blob only points at the static certificate bytes; the const_cast is needed because
  // curl_blob takes a non-const pointer.
  curl_blob roots{const_cast<std::uint8_t*>(ca().data()), ca().size(), CURL_BLOB_NOCOPY};
  for (auto _ : state) {
    // Like the portal request: a fresh handle and connection every time.
    const pelvan::Handle<CURL, curl_easy_cleanup> easy(curl_easy_init());
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO_BLOB, &roots);
    // Keeps libcurl from using signals, which would affect the whole process, including the
    // threads of the servers.
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy.get()) != CURLE_OK)
      state.SkipWithError("curl failed");
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void curl_direct(benchmark::State& state) {
  curl_of(state, state.range(0) != 0, 1024);
}

// Growth with the body: plain HTTP, 1 KiB to MAX_PORTAL_BODY.
void mk_fetch_by_size(benchmark::State& state) {
  mk_fetch_of(state, false, static_cast<std::size_t>(state.range(0)));
}

void curl_by_size(benchmark::State& state) {
  curl_of(state, false, static_cast<std::size_t>(state.range(0)));
}

void body_sizes(benchmark::internal::Benchmark* b) {
  // The steps between the two ends are powers of 16, not multiples of the lower end: 1 KiB, 4 KiB,
  // 64 KiB, 1 MiB, 16 MiB and 64 MiB.
  b->ArgName("bytes")->RangeMultiplier(16)->Range(1 << 10, 64 << 20)->UseRealTime();
}

// Argument 0 means plain HTTP and 1 means TLS, each with a 1024-byte body. Real time is used
// because part of the work runs on other threads, which the CPU time of the benchmark thread would
// leave out.
BENCHMARK(mk_fetch_round_trip)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(fetch_from_portal_alone)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(curl_direct)->ArgName("tls")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(mk_fetch_by_size)->Apply(body_sizes);
BENCHMARK(curl_by_size)->Apply(body_sizes);

}  // namespace

BENCHMARK_MAIN();
