/*
 * Reads the directory of an .ico container into entries and picks the one that best fits a
 * requested edge. No image data is copied: each entry views the container's bytes and the chosen
 * pointer refers into the caller's entries, so both must outlive their use. The byte readers check
 * no bounds themselves; parse_icon_group tests the sizes before it calls them.
 */
#include "shell/icon_group.h"

#include <algorithm>

namespace shell {
namespace {

constexpr std::size_t HEADER_SIZE = 6;
constexpr std::size_t ENTRY_SIZE = 16;

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// In the directory a size byte of 0 stands for 256.
std::uint32_t edge_of(std::uint8_t stored) {
  return stored == 0 ? 256 : stored;
}

}  // namespace

std::optional<std::vector<IconGroupEntry>> parse_icon_group(std::span<const std::uint8_t> ico) {
  if (ico.size() < HEADER_SIZE || read_u16(ico, 0) != 0 || read_u16(ico, 2) != 1)
    return std::nullopt;
  const std::size_t count = read_u16(ico, 4);
  // Keeps the loop's directory reads in bounds: a count of 2 needs 6 + 2 * 16 = 38 bytes.
  if (count == 0 || ico.size() < HEADER_SIZE + count * ENTRY_SIZE)
    return std::nullopt;
  std::vector<IconGroupEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = HEADER_SIZE + i * ENTRY_SIZE;
    const std::uint32_t size = read_u32(ico, at + 8);
    const std::uint32_t offset = read_u32(ico, at + 12);
    // Subtracting after the offset test cannot wrap, while offset + size could overflow 32 bits.
    // One bad entry rejects the whole group.
    if (size == 0 || offset > ico.size() || size > ico.size() - offset)
      return std::nullopt;
    entries.push_back(
        {edge_of(ico[at]), edge_of(ico[at + 1]), read_u16(ico, at + 6), ico.subspan(offset, size)});
  }
  return entries;
}

const IconGroupEntry* choose_icon_entry(std::span<const IconGroupEntry> entries,
                                        std::uint32_t edge) {
  const IconGroupEntry* exact = nullptr;
  const IconGroupEntry* larger = nullptr;
  const IconGroupEntry* largest = nullptr;
  for (const IconGroupEntry& e : entries) {
    // The longer side ranks an image that is not square: 32x16 for edge 32 is neither exact nor
    // larger, so it can only win as the largest.
    const std::uint32_t size = std::max(e.width, e.height);
    if (e.width == edge && e.height == edge) {
      if (!exact || e.bit_count > exact->bit_count)
        exact = &e;
    } else if (size > edge) {
      if (!larger || size < std::max(larger->width, larger->height))
        larger = &e;
    }
    if (!largest || size > std::max(largest->width, largest->height))
      largest = &e;
  }
  if (exact)
    return exact;
  // Null only when there are no entries.
  return larger ? larger : largest;
}

}  // namespace shell
