#pragma once
// File names for downloads: what a page suggests is made safe, and a clash gets a number.

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell {

// The suggested name as a plain file name: valid UTF-8, no path separators, control
// characters (C0, C1) or bidirectional marks (each becomes "_"), no leading or trailing dots
// and blanks (so never "." or ".."), at most MAX_DOWNLOAD_NAME bytes; "download" when nothing
// is left. A name it returns comes back unchanged.
std::string safe_download_name(std::string_view suggested);

// `name` with " (n)" before its extension; n == 0 gives `name` itself.
std::string numbered_name(std::string_view name, unsigned n);

// Creates an empty file in `dir` (made when missing) under the first free numbered form of
// `name` and returns its path. Never opens an existing file or follows a link in its place.
Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& dir,
                                                    std::string_view name);

// Room for " (99999)" within the usual 255-byte file name limit.
inline constexpr std::size_t MAX_DOWNLOAD_NAME = 240;

}  // namespace shell
