#include "network_process.h"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "loop_wait.h"

namespace shell {
namespace {

// A process's end: its descriptor becomes readable once the process has ended.
class ProcessEnd {
 public:
  explicit ProcessEnd(pid_t pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ProcessEnd(ProcessEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ProcessEnd(const ProcessEnd&) = delete;
  ProcessEnd& operator=(const ProcessEnd&) = delete;
  ProcessEnd& operator=(ProcessEnd&&) = delete;
  ~ProcessEnd() {
    if (fd_ >= 0)
      close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

pid_t parent_of(const std::filesystem::path& process) {
  std::string stat;
  std::getline(std::ifstream(process / "stat"), stat);
  // The name in parentheses may hold anything; the state and the parent follow the last one.
  const auto name_end = stat.rfind(')');
  pid_t parent = 0;
  if (name_end != std::string::npos && name_end + 4 < stat.size())
    std::from_chars(stat.data() + name_end + 4, stat.data() + stat.size(), parent);
  return parent;
}

// WebKit starts its network process itself, as a child of this one, and names no pid for it.
std::vector<ProcessEnd> network_processes() {
  std::vector<ProcessEnd> found;
  std::error_code error;
  // Stepped with an error code: the end of the program is no place for an exception.
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    pid_t pid = 0;
    const std::string name = entry->path().filename();
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{} ||
        parent_of(entry->path()) != getpid())
      continue;
    std::error_code unreadable;
    const auto program = std::filesystem::read_symlink(entry->path() / "exe", unreadable);
    if (program.filename() == "WebKitNetworkProcess")
      if (ProcessEnd process_end(pid); process_end.fd() >= 0)
        found.push_back(std::move(process_end));
  }
  return found;
}

gboolean on_process_end(int, GIOCondition, gpointer running) {
  --*static_cast<std::size_t*>(running);
  return G_SOURCE_REMOVE;
}

void wait_for(const std::vector<ProcessEnd>& ends, std::chrono::milliseconds limit) {
  std::size_t running = ends.size();
  std::vector<guint> watches;
  for (const ProcessEnd& end : ends)
    watches.push_back(g_unix_fd_add(end.fd(), G_IO_IN, on_process_end, &running));
  // WebKit lets its processes go from the main loop.
  run_loop_until([&] { return running == 0; }, limit);
  for (const guint watch : watches) {
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watch))
      g_source_destroy(source);
  }
}

}  // namespace

void end_web_context(GObjectPtr<WebKitWebContext> context, std::chrono::milliseconds limit) {
  const std::vector<ProcessEnd> ends = network_processes();
  context.reset();
  wait_for(ends, limit);
}

}  // namespace shell
