#include "shell/drag_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/download_name.h"
#include "shell/gobject_ptr.h"

namespace shell {
namespace {

constexpr std::size_t TOKEN_LENGTH = 32;
constexpr int PRIVATE_FOLDER = 0700;
constexpr int SHARED_FILE = 0644;  // a program that takes the drop may copy it as it is

Error cannot(const std::string& what, const std::filesystem::path& path, const std::string& why) {
  return Error{ErrorKind::failed, "cannot " + what + " " + path.string() + ": " + why};
}

}  // namespace

bool is_drag_token(std::string_view token) {
  return token.size() == TOKEN_LENGTH && std::ranges::all_of(token, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

Result<void> clear_drag_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (ec)
    return std::unexpected(cannot("remove", folder, ec.message()));
  if (g_mkdir_with_parents(folder.c_str(), PRIVATE_FOLDER) != 0)
    return std::unexpected(cannot("create", folder, std::strerror(errno)));
  return {};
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
