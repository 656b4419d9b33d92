/*
 * Runs real work through the process-wide runtime and checks where it runs and what its
 * continuations receive. Each test carries the outcome back through a latch or a promise and
 * blocks on it before returning, because the callbacks capture the test's locals by reference.
 * Between them the tests cover the separation of blocking jobs from the workers, the thread a
 * continuation runs on, and how a thrown exception or a ready-made result reaches the
 * continuation.
 */
#include "shell/runtime.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using shell::Runtime;

// Lets everyone through once `expected` have arrived; a generous bound turns a deadlock
// into a failure instead of a hang.
class Gate {
 public:
  explicit Gate(int expected) : expected_(expected) {}
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    // The predicate is tested before any sleep, so the last arrival passes at once; false means
    // the count was still short after a minute.
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int expected_;
  int arrived_ = 0;
};

TEST(Runtime, BlockingJobsDoNotHoldTheWorkers) {
  // More jobs than workers, each waiting for all the others to start: this only ends when
  // the jobs run on their own pool, and continuations still find a free worker.
  const int jobs = static_cast<int>(g_get_num_processors()) * 2 + 4;
  Gate all_started(jobs);
  std::latch all_continued(jobs);
  // Continuations may run on several workers at once, so the sum has to be atomic.
  std::atomic<int> sum = 0;
  for (int i = 0; i < jobs; ++i) {
    Runtime::shared().spawn([&, i] {
      Runtime::shared().spawn_blocking<int>(
          [&, i] { return all_started.arrive_and_wait() ? i : -1000; },
          [&](shell::Result<int> result) {
            sum += result.value_or(-1000);
            all_continued.count_down();
          });
    });
  }
  all_continued.wait();
  // With 4 processors there are 12 jobs, and 0 + 1 + … + 11 = 66. A job that timed out or failed
  // adds -1000 instead of its index and spoils the sum.
  EXPECT_EQ(sum, jobs * (jobs - 1) / 2);
}

TEST(Runtime, ContinuationsRunOnAWorkerNotTheJobsThread) {
  std::promise<std::pair<std::thread::id, std::thread::id>> threads;
  Runtime::shared().spawn_blocking<std::thread::id>(
      [] { return std::this_thread::get_id(); },
      [&](shell::Result<std::thread::id> job_thread) {
        threads.set_value({*job_thread, std::this_thread::get_id()});
      });
  const auto [job, continuation] = threads.get_future().get();
  EXPECT_NE(job, continuation);
  // Rules out a continuation that runs inline on the thread waiting for it.
  EXPECT_NE(continuation, std::this_thread::get_id());
}

TEST(Runtime, AJobThatFailsGivesTheContinuationAnErrorInsteadOfAResult) {
  std::promise<shell::Result<int>> outcome;
  Runtime::shared().spawn_blocking<int>(
      []() -> int { throw std::runtime_error("disk on fire"); },
      [&](shell::Result<int> result) { outcome.set_value(std::move(result)); });
  const auto result = outcome.get_future().get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, shell::ErrorKind::failed);
  EXPECT_NE(result.error().message.find("disk on fire"), std::string::npos);
}

TEST(Runtime, AJobThatAnswersAnExpectedHandsOverThatOneExpected) {
  using Outcome = shell::Result<int>;
  for (const Outcome& given :
       {Outcome(7), Outcome(shell::fail(shell::ErrorKind::refused, "nicht erlaubt"))}) {
    std::promise<Outcome> outcome;
    // The job's own type is already a result, so the continuation takes it flat, not as a result
    // wrapped in another one.
    Runtime::shared().spawn_blocking<Outcome>([given] { return given; },
                                              [&](Outcome result) { outcome.set_value(result); });
    EXPECT_EQ(outcome.get_future().get(), given);
  }
}

}  // namespace
