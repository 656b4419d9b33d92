#pragma once
// The async runtime of command tasks: a fixed worker pool for tasks and a separate pool
// for blocking jobs. A task hands a blocking job over with a continuation and never waits
// on its worker.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shell {

template <class T>
struct BlockingOutcome {
  using type = std::expected<T, std::string>;
};
template <class T>
struct BlockingOutcome<std::expected<T, std::string>> {
  using type = std::expected<T, std::string>;
};
// What a blocking job of result T hands its continuation: T or a text, never nested.
template <class T>
using BlockingResult = typename BlockingOutcome<T>::type;

class Runtime {
 public:
  // The process-wide runtime, created on first use.
  static Runtime& shared();

  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool, then `then` on a worker with its result, or with the
  // runtime's text when the job could not run to its end. A job that answers an expected
  // itself hands over that one expected: its error and the runtime's share the error text.
  template <class T>
  void spawn_blocking(std::function<T()> job, std::function<void(BlockingResult<T>)> then) {
    auto result = std::make_shared<std::optional<BlockingResult<T>>>();
    run_blocking(
        [job = std::move(job), result] { result->emplace(job()); },
        [this, result, then = std::move(then)](std::expected<void, std::string> ran) mutable {
          if (!ran)
            result->emplace(std::unexpected(std::move(ran.error())));
          spawn([result, then = std::move(then)] { then(std::move(**result)); });
        });
  }

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

 private:
  Runtime();
  // `done` learns whether `job` ran to its end, or the reason it did not.
  void run_blocking(std::function<void()> job,
                    std::function<void(std::expected<void, std::string>)> done);
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace shell
