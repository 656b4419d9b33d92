#pragma once
// The files a drag out of a page hands to other programs: one folder per drag, inside a
// folder private to the user that every start empties.

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell {

// A drag's name among the folders: 32 lower-case hex digits, drawn by the page for each drag.
bool is_drag_token(std::string_view token);

// Leaves `folder` empty (made when missing) and private to the user.
Result<void> clear_drag_folder(const std::filesystem::path& folder);

// Writes `bytes` to <folder>/<token>/<the suggested name made safe> and returns that path. The
// file appears under its name only once it is whole; a token is written once, never again.
Result<std::filesystem::path> write_drag_file(const std::filesystem::path& folder,
                                              std::string_view token, std::string_view name,
                                              std::string_view bytes);

}  // namespace shell
