#pragma once
// The files a drag out of a page hands to other programs: one folder per drag, inside a part
// of a folder private to the user that each running copy of the program has to itself.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell {

// A drag's name among the folders: DRAG_TOKEN_BYTES random bytes, drawn by the page for each
// drag, as lower-case hex digits.
inline constexpr std::size_t DRAG_TOKEN_BYTES = 16;
inline constexpr std::size_t DRAG_TOKEN_LENGTH = 2 * DRAG_TOKEN_BYTES;
bool is_drag_token(std::string_view token);

// This run's part of the drag folder, held while the object lives: a lock on the file
// "<part>.lock" beside it tells other copies of the program that the part is in use. The part
// stays when the run ends, for programs that still refer to its files, until a later start.
class DragRun {
 public:
  // Removes from `folder` the parts and locks that no running copy holds and the drag folders
  // of the earlier layout, nothing else (the folder is made when missing and kept private to
  // the user), then makes this run's part and holds it.
  static Result<DragRun> start(const std::filesystem::path& folder);

  DragRun(DragRun&& other) noexcept;
  DragRun& operator=(DragRun&&) = delete;
  ~DragRun();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  DragRun(std::filesystem::path folder, int lock) : folder_(std::move(folder)), lock_(lock) {}
  std::filesystem::path folder_;
  int lock_ = -1;
};

// Writes `bytes` to <folder>/<token>/<the suggested name made safe> and returns that path. The
// file appears under its name only once it is whole; a token is written once, never again.
Result<std::filesystem::path> write_drag_file(const std::filesystem::path& folder,
                                              std::string_view token, std::string_view name,
                                              std::string_view bytes);

}  // namespace shell
