/*
 * Records a sound server's monitor into a temporary file through a parec child process, then finds
 * sound and pitch in the samples. The child writes the file by itself while length() and samples()
 * open it by path on each call, so successive calls see the recording grow. first_sound() and
 * pitch_at() work on a vector already read; an index from the first can start the second as long
 * as both get the same vector.
 */
#include "heard_sound.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace window_test {

SinkRecording::SinkRecording() {
  char pattern[] = "/tmp/pelvan-heard-XXXXXX";
  const int fd = mkstemp(pattern);
  // Leaves file_ empty and recorder_ null, which the destructor and operator bool both take as
  // nothing started.
  if (fd < 0)
    return;
  // Only the name is needed: the child's output is opened by path.
  close(fd);
  file_ = pattern;
  const shell::GObjectPtr<GSubprocessLauncher> launcher =
      shell::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  g_subprocess_launcher_set_stdout_file_path(launcher.get(), file_.c_str());
  // A short latency, so the file grows as the sound plays and not in large steps.
  recorder_ = shell::adopt(g_subprocess_launcher_spawn(
      launcher.get(), nullptr, "parec", "-d", "pelvan_null.monitor", "--format=s16le",
      ("--rate=" + std::to_string(RATE)).c_str(), "--channels=1", "--latency-msec=20", nullptr));
}

SinkRecording::~SinkRecording() {
  if (recorder_) {
    // parec records until it is told to stop, so the signal has to come before the wait, which
    // would otherwise block.
    g_subprocess_send_signal(recorder_.get(), SIGTERM);
    g_subprocess_wait(recorder_.get(), nullptr, nullptr);
  }
  if (!file_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
}

std::size_t SinkRecording::length() const {
  std::error_code missing;
  const auto bytes = std::filesystem::file_size(file_, missing);
  // The division drops a half-written sample: 5 bytes count as 2 samples.
  return missing ? 0 : bytes / sizeof(std::int16_t);
}

std::vector<std::int16_t> SinkRecording::samples(std::size_t from) const {
  const std::size_t total = length();
  std::vector<std::int16_t> out(total > from ? total - from : 0);
  std::ifstream in(file_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from * sizeof(std::int16_t)));
  in.read(reinterpret_cast<char*>(out.data()),
          static_cast<std::streamsize>(out.size() * sizeof(std::int16_t)));
  // Keeps only what was really read; a file that did not open gives an empty vector.
  out.resize(static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t));
  return out;
}

std::optional<std::size_t> first_sound(const std::vector<std::int16_t>& samples, std::size_t from,
                                       int floor) {
  for (std::size_t i = from; i < samples.size(); ++i)
    if (std::abs(samples[i]) > floor)
      return i;
  return std::nullopt;
}

std::optional<double> pitch_at(const std::vector<std::int16_t>& samples, std::size_t from,
                               std::size_t count, int floor) {
  if (count == 0 || from + count > samples.size())
    return std::nullopt;
  // Every 5 ms has to hold a loud sample: a window that starts or ends in silence would count
  // too few crossings.
  constexpr std::size_t BLOCK = SinkRecording::RATE / 200;
  // std::abs works on the value widened to int, so -32768 gives 32768 without overflow.
  const auto loud = [floor](std::int16_t sample) { return std::abs(sample) > floor; };
  // Blocks are 240 samples long and the last may be shorter: a count of 500 is checked as 240, 240
  // and 20.
  for (std::size_t block = from; block < from + count; block += BLOCK) {
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(block);
    const auto end =
        samples.begin() + static_cast<std::ptrdiff_t>(std::min(block + BLOCK, from + count));
    if (std::none_of(begin, end, loud))
      return std::nullopt;
  }
  int crossings = 0;
  for (std::size_t i = from + 1; i < from + count; ++i)
    crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  // A tone crosses zero twice per period: 88 crossings in 4800 samples give 88 / 2 * 48000 / 4800
  // = 440 Hz.
  return crossings / 2.0 * SinkRecording::RATE / static_cast<double>(count);
}

}  // namespace window_test
