// Build tool: writes the images of the executable's icon group as the files of the hicolor
// icon theme, <dir>/<N>x<N>/apps/<name>.png, so that the launcher and the dock show the same
// artwork as the executable, in every size it holds.
// usage: pelvan_hicolor_icons <icon group (.ico)> <dir> <icon name>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "shell/icon_group.h"

namespace {

constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(std::span<const std::uint8_t> image) {
  return image.size() >= std::size(PNG_SIGNATURE) &&
         std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), image.begin());
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::cerr << "pelvan_hicolor_icons: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4)
    return fail("usage: pelvan_hicolor_icons <icon group> <dir> <icon name>");
  const std::vector<std::uint8_t> ico = read_file(argv[1]);
  const auto entries = shell::parse_icon_group(ico);
  if (!entries)
    return fail(std::string("not an icon group: ") + argv[1]);
  std::set<std::uint32_t> edges;
  for (const auto& e : *entries) {
    // The theme takes square PNG files; no image of the artwork is a bitmap or oblong.
    if (e.width != e.height || !is_png(e.image))
      return fail("an image of " + std::to_string(e.width) + "x" + std::to_string(e.height) +
                  " is no square PNG");
    edges.insert(e.width);
  }
  const std::filesystem::path dir = argv[2];
  // A size the artwork no longer has must not stay behind from an earlier build.
  std::filesystem::remove_all(dir);
  for (const std::uint32_t edge : edges) {
    const std::string size = std::to_string(edge) + "x" + std::to_string(edge);
    const auto file = dir / size / "apps" / (std::string(argv[3]) + ".png");
    if (!write_file(file, shell::choose_icon_entry(*entries, edge)->image))
      return fail("cannot write " + file.string());
  }
  return 0;
}
