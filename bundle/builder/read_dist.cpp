/*
 * Walks a directory tree, reads its regular files whole into memory and returns them under their
 * table paths in sorted order. A file that can't be read or a listing that fails gives an error
 * text in place of the list.
 */
#include "bundle/read_dist.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace bundle {
namespace {

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  // The file is opened at its end, so this position is its size; -1 means failure and is caught
  // below.
  const auto size = in.tellg();
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A read that comes up short sets the stream's fail state, so a file that shrank meanwhile is an
  // error too.
  if (!in || size < 0)
    return std::unexpected(std::string("cannot read ") + file.string());
  return bytes;
}

}  // namespace

std::expected<std::vector<SourceFile>, std::string> read_dist(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<SourceFile> files;
  std::filesystem::recursive_directory_iterator it(
      root, std::filesystem::directory_options::follow_directory_symlink, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec))
      continue;
    auto content = read_file(it->path());
    if (!content)
      return std::unexpected(content.error());
    // With root "dist", the file "dist/a/b.js" becomes "/a/b.js".
    std::string path = "/";
    path += it->path().lexically_relative(root).generic_string();
    files.push_back({std::move(path), std::move(*content)});
  }
  if (ec)
    return std::unexpected(std::string("cannot list ") + root.string() + ": " + ec.message());
  std::sort(files.begin(), files.end(),
            [](const SourceFile& x, const SourceFile& y) { return x.path < y.path; });
  return files;
}

}  // namespace bundle
