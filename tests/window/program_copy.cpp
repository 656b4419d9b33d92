/*
 * Starts program_run as a child process with a temporary folder that holds its result and its
 * standard error, and reads both back on request. The process id is the shared state: above 0 it
 * names a child not yet reaped, and 0 means there is none to wait for, search or kill. Destruction
 * ends what is still running and then deletes the folder, so results must be read before that.
 */
#include "program_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "window_support.h"

namespace window_test {

ProgramCopy::ProgramCopy(const std::string& body, const std::filesystem::path& home) {
  char pattern[] = "/tmp/pelvan-copy-XXXXXX";
  folder_ = mkdtemp(pattern);
  const std::string program = PELVAN_BINARY_DIR "/tests/window/program_run";
  const std::string result = (folder_ / "result").string();
  const char* argv[] = {program.c_str(), body.c_str(), result.c_str(), nullptr};
  const auto env = home.empty() ? pelvan::Handle<gchar*, g_strfreev>(g_get_environ())
                                : environment_with_home(home);
  const int errors =
      open((folder_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The child gets the file as its standard error; the descriptor opened here stays the parent's
  // and is closed right after.
  g_spawn_async_with_fds(nullptr, const_cast<char**>(argv), env.get(), G_SPAWN_DO_NOT_REAP_CHILD,
                         nullptr, nullptr, &pid_, -1, -1, errors, nullptr);
  close(errors);
}

ProgramCopy::~ProgramCopy() {
  if (pid_ > 0) {
    // SIGKILL comes first so that the blocking wait is bound to finish.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool ProgramCopy::ended() {
  int status = 0;
  const bool gone = pid_ > 0 && pump_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                           PROGRAM_LIMIT);
  // Forgetting the reaped id keeps the destructor from signalling a stranger. It also means that a
  // second call returns false, even after a clean end.
  if (gone)
    pid_ = 0;
  return gone && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::chrono::duration<double>> ProgramCopy::time_to_end() {
  const auto from = std::chrono::steady_clock::now();
  if (!ended())
    return std::nullopt;
  return std::chrono::steady_clock::now() - from;
}

namespace {

// A file that does not exist yet reads as "".
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::string ProgramCopy::result() const {
  return read_file(folder_ / "result");
}

std::string ProgramCopy::errors() const {
  return read_file(folder_ / "stderr");
}

std::string ProgramCopy::window() const {
  return pid_ > 0 ? program_window(pid_, PROGRAM_LIMIT) : "";
}

}  // namespace window_test
