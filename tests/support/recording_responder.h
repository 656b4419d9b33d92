#pragma once
// A Responder that keeps every answer, for tests that wait on answers from other threads.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/invocation.h"

namespace test {

struct Answer {
  int caller = 0;
  bool ok = false;
  std::string payload;  // the JSON text, or the text the page gets for an error
};

inline Answer as_answer(int caller, shell::Result<std::string> outcome) {
  if (outcome)
    return {caller, true, std::move(*outcome)};
  return {caller, false, std::move(outcome.error().message)};
}

class AnswerLog {
 public:
  std::unique_ptr<shell::Responder> responder(int caller);

  void add(Answer answer) {
    {
      const std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    changed_.notify_all();
  }

  // Waits until `count` answers are in; a generous bound only keeps a broken build from hanging.
  std::vector<Answer> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(2), [&] { return answers_.size() >= count; });
    return answers_;
  }

  std::vector<Answer> answers() {
    const std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

class RecordingResponder : public shell::Responder {
 public:
  RecordingResponder(std::shared_ptr<AnswerLog> log, int caller)
      : log_(std::move(log)), caller_(caller) {}
  void answer(shell::Result<std::string> outcome) override {
    log_->add(as_answer(caller_, std::move(outcome)));
  }

 private:
  std::shared_ptr<AnswerLog> log_;
  int caller_;
};

}  // namespace test
