#pragma once
// The directory of an icon group (the .ico container the build compiles in) and the choice
// of the image that a loader takes for a requested size.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace shell {

struct IconGroupEntry {
  std::uint32_t width = 0;  // 1..256
  std::uint32_t height = 0;
  std::uint16_t bit_count = 0;
  std::span<const std::uint8_t> image;  // PNG stream or DIB, inside the container
};

// The entries of an .ico container; nothing when the container is malformed or empty.
std::optional<std::vector<IconGroupEntry>> parse_icon_group(std::span<const std::uint8_t> ico);

// The entry a loader scales least: an exact size with the most colours, else the smallest
// larger image (shrinking looks better than growing), else the largest one.
const IconGroupEntry* choose_icon_entry(std::span<const IconGroupEntry> entries,
                                        std::uint32_t edge);

}  // namespace shell
