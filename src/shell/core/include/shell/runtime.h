#pragma once
// The async runtime of command tasks: a fixed worker pool for tasks and a separate pool
// for blocking jobs. A task hands a blocking job over with a continuation and never waits
// on its worker.

#include <functional>
#include <memory>
#include <optional>

#include "shell/error.h"

namespace shell {

template <class T>
struct BlockingOutcome {
  using type = Result<T>;
};
template <class T>
struct BlockingOutcome<Result<T>> {
  using type = Result<T>;
};
// What a blocking job of result T hands its continuation: T or an error, never nested.
template <class T>
using BlockingResult = typename BlockingOutcome<T>::type;

class Runtime {
 public:
  // The process-wide runtime, created on first use.
  static Runtime& shared();

  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool, then `then` on a worker with its result, or with the
  // runtime's error when the job could not run to its end. A job that answers a Result
  // itself hands over that one Result: its error and the runtime's are of one type.
  template <class T>
  void spawn_blocking(std::function<T()> job, std::function<void(BlockingResult<T>)> then) {
    auto result = std::make_shared<std::optional<BlockingResult<T>>>();
    run_blocking([job = std::move(job), result] { result->emplace(job()); },
                 [this, result, then = std::move(then)](Result<void> ran) mutable {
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
  void run_blocking(std::function<void()> job, std::function<void(Result<void>)> done);
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace shell
