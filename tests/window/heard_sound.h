#pragma once
// What the test's sound server plays (tests/window/with-sound.sh): its null sink's monitor
// recorded while a test runs, and the pitch heard in it.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "shell/gobject_ptr.h"

namespace window_test {

// Records the sink "pelvan_null" from construction to destruction as 16-bit mono samples.
class SinkRecording {
 public:
  static constexpr int RATE = 48000;

  SinkRecording();
  ~SinkRecording();
  SinkRecording(const SinkRecording&) = delete;
  SinkRecording& operator=(const SinkRecording&) = delete;

  // False when the recorder did not start.
  explicit operator bool() const { return recorder_ != nullptr; }
  // The number of samples recorded so far.
  std::size_t length() const;
  // The samples recorded so far from sample `from` on.
  std::vector<std::int16_t> samples(std::size_t from = 0) const;

 private:
  std::filesystem::path file_;
  shell::GObjectPtr<GSubprocess> recorder_;
};

// Where the first sample louder than `floor` lies at or after `from`; none in silence.
std::optional<std::size_t> first_sound(const std::vector<std::int16_t>& samples, std::size_t from,
                                       int floor = 1000);

// The frequency of a tone over `count` samples from `from`, in Hz, from its zero crossings; none
// when the tone does not sound all through them.
std::optional<double> pitch_at(const std::vector<std::int16_t>& samples, std::size_t from,
                               std::size_t count, int floor = 1000);

}  // namespace window_test
