#pragma once
// The async runtime of command tasks: a fixed worker pool for tasks and a separate pool
// for blocking jobs. A task hands a blocking job over with a continuation and never waits
// on its worker.

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace shell {

class Runtime {
 public:
  // The process-wide runtime, created on first use.
  static Runtime& shared();

  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool, then `then` on a worker with its result, or with the
  // runtime's text when the job could not run to its end.
  template <class T>
  void spawn_blocking(std::function<T()> job, std::function<void(std::expected<T, std::string>)> then) {
    auto result = std::make_shared<std::expected<T, std::string>>(std::unexpected(std::string()));
    run_blocking([job = std::move(job), result] { *result = job(); },
                 [this, result, then = std::move(then)](std::string cancelled) mutable {
                   if (!cancelled.empty()) *result = std::unexpected(std::move(cancelled));
                   spawn([result, then = std::move(then)] { then(std::move(*result)); });
                 });
  }

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

 private:
  Runtime();
  // `done` gets an empty text after `job` ran, or the reason it did not.
  void run_blocking(std::function<void()> job, std::function<void(std::string)> done);
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace shell
