#include "shell/drag_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/download_name.h"
#include "shell/gobject_ptr.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr int PRIVATE_FOLDER = 0700;
constexpr int PRIVATE_FILE = 0600;
constexpr int SHARED_FILE = 0644;  // a program that takes the drop may copy it as it is
constexpr std::string_view PART_TEMPLATE = "XXXXXX";
constexpr std::string_view LOCK_SUFFIX = ".lock";
constexpr int START_ATTEMPTS = 8;

Error cannot(const std::string& what, const fs::path& path, const std::string& why) {
  return Error{ErrorKind::failed, "cannot " + what + " " + path.string() + ": " + why};
}

Result<void> make_private_folder(const fs::path& folder) {
  // A link or a file in its place is no folder of ours (unlink leaves folders alone: another
  // start may just have made it).
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory)
    ::unlink(folder.c_str());
  if (g_mkdir_with_parents(folder.c_str(), PRIVATE_FOLDER) != 0 ||
      g_chmod(folder.c_str(), PRIVATE_FOLDER) != 0)
    return std::unexpected(cannot("create", folder, std::strerror(errno)));
  return {};
}

// A run's part is named as g_mkstemp_full fills the template: letters and digits only, so it
// never names anything but an entry of the drag folder.
bool is_part_name(std::string_view name) {
  return name.size() == PART_TEMPLATE.size() &&
         std::ranges::all_of(name, [](char c) { return g_ascii_isalnum(c); });
}

// The part whose lock `name` would be, if it is a lock's name.
std::optional<std::string_view> part_locked_by(std::string_view name) {
  if (!name.ends_with(LOCK_SUFFIX))
    return std::nullopt;
  name.remove_suffix(LOCK_SUFFIX.size());
  return is_part_name(name) ? std::optional(name) : std::nullopt;
}

fs::path lock_of(const fs::path& part) {
  return part.parent_path() / (part.filename().string() + std::string(LOCK_SUFFIX));
}

// A start makes its lock before its part: a part without one is no running copy's.
bool has_lock(const fs::path& part) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(lock_of(part), ignored));
}

// True when `fd`, opened on `path`, holds its lock and `path` still names that file: another
// start that took the lock of an ended run may have removed the name meanwhile.
bool holds_lock(int fd, const fs::path& path) {
  struct stat held {};
  struct stat named {};
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
         ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

void remove_if_unheld(const fs::path& lock, const fs::path& part) {
  std::error_code ignored;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // A link or a folder under a lock's name locks nothing.
    if (errno == ELOOP || errno == EISDIR)
      fs::remove_all(lock, ignored);
    return;
  }
  if (holds_lock(fd, lock)) {
    fs::remove_all(part, ignored);
    ::unlink(lock.c_str());
  }
  ::close(fd);
}

// What an ended run or the earlier layout of one folder per drag left; a part goes only with
// its lock. Names of any other shape are not the clean-up's.
void remove_unheld(const fs::path& folder) {
  std::error_code ignored;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  for (const std::string& name : names) {
    const fs::path entry = folder / name;
    if (const auto part = part_locked_by(name))
      remove_if_unheld(entry, folder / std::string(*part));
    else if (is_drag_token(name) || (is_part_name(name) && !has_lock(entry)))
      fs::remove_all(entry, ignored);
  }
}

}  // namespace

bool is_drag_token(std::string_view token) {
  return token.size() == DRAG_TOKEN_LENGTH && std::ranges::all_of(token, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

DragRun::DragRun(DragRun&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::exchange(other.lock_, -1)) {}

DragRun::~DragRun() {
  if (lock_ >= 0)
    ::close(lock_);
}

Result<DragRun> DragRun::start(const std::filesystem::path& folder) {
  if (auto made = make_private_folder(folder); !made)
    return std::unexpected(made.error());
  remove_unheld(folder);
  // Another start that finds the new lock before it is taken may remove it: then again.
  for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
    const std::string part_template = (folder / PART_TEMPLATE).string();
    std::string lock = part_template + std::string(LOCK_SUFFIX);
    const int fd = g_mkstemp_full(lock.data(), O_RDWR | O_CLOEXEC, PRIVATE_FILE);
    if (fd < 0)
      return std::unexpected(cannot("create", lock, std::strerror(errno)));
    if (!holds_lock(fd, lock)) {
      ::close(fd);
      continue;
    }
    const std::filesystem::path part = lock.substr(0, part_template.size());
    if (g_mkdir(part.c_str(), PRIVATE_FOLDER) != 0) {
      const int error = errno;
      ::unlink(lock.c_str());
      ::close(fd);
      return std::unexpected(cannot("create", part, std::strerror(error)));
    }
    return DragRun(part, fd);
  }
  return fail(ErrorKind::failed, "cannot hold a part of " + folder.string());
}

Result<std::filesystem::path> write_drag_file(const std::filesystem::path& folder,
                                              std::string_view token, std::string_view name,
                                              std::string_view bytes) {
  if (!is_drag_token(token))
    return fail(ErrorKind::invalid_arguments, "not a drag token: " + std::string(token));
  const std::filesystem::path own = folder / std::string(token);
  // A folder that exists already is another drag's, or someone else's: never written into.
  if (g_mkdir(own.c_str(), PRIVATE_FOLDER) != 0)
    return std::unexpected(cannot("create", own, std::strerror(errno)));
  std::filesystem::path file = own / safe_download_name(name);
  GError* raw = nullptr;
  // Written under a temporary name and renamed: a reader never sees a part of it.
  if (!g_file_set_contents_full(file.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, SHARED_FILE, &raw)) {
    const GErrorPtr error(raw);
    return std::unexpected(cannot("write", file, error->message));
  }
  return file;
}

}  // namespace shell
