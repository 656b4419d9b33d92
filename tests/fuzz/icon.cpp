// The window icon comes from an icon group (.ico): its directory, the choice of an image and
// the PNG decoder, at the sizes a window asks for.

#include <cstddef>
#include <cstdint>
#include <span>

#include "contract.h"
#include "shell/icon.h"
#include "shell/icon_group.h"

namespace {

using fuzz::contract;

void check_group(std::span<const std::uint8_t> ico) {
  const auto entries = shell::parse_icon_group(ico);
  if (!entries)
    return;
  contract(!entries->empty(), "a parsed group has an image");
  for (const shell::IconGroupEntry& entry : *entries) {
    // The bounds are checked before any decoding, on the sizes parse_icon_group() reports.
    contract(entry.width >= 1 && entry.width <= 256 && entry.height >= 1 && entry.height <= 256,
             "an image is 1 to 256 pixels on each side");
    // The pointers are compared with the input's own range, so each image must be a view into the
    // group and not a copy. The entries are therefore usable only as long as the input bytes are.
    contract(entry.image.data() >= ico.data() &&
                 entry.image.data() + entry.image.size() <= ico.data() + ico.size(),
             "an image lies inside the group");
  }
  for (const std::uint32_t edge : {16u, 32u, 48u, 256u}) {
    // The result must point into the entries vector itself. The range test also rejects null, as
    // the vector's data lies above it.
    const shell::IconGroupEntry* chosen = shell::choose_icon_entry(*entries, edge);
    contract(chosen >= entries->data() && chosen < entries->data() + entries->size(),
             "an image is chosen from the group");
  }
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> ico(data, size);
  check_group(ico);
  for (const int metric : {0, 16, shell::large_icon_metric()}) {
    const auto icon = shell::load_icon(ico, metric);
    if (!icon)
      continue;
    // The expected size comes from icon_edge() and not from the metric itself, which may be 0.
    const std::uint32_t edge = shell::icon_edge(metric);
    contract(icon->width == edge && icon->height == edge, "the icon has the asked size");
    // Widening the edge first makes the whole product a size_t. An edge of 16 gives 16 * 16 * 4 =
    // 1024 bytes.
    contract(icon->rgba.size() == std::size_t{edge} * edge * 4, "the icon has four bytes a pixel");
  }
  return 0;
}
