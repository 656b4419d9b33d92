#pragma once
// The default window icon: read from the executable's icon group at the large-icon size and
// turned into RGBA. Needs no display, so it runs on the start-up thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shell/context.h"

namespace shell {

// This layer's large-icon metric; the window toolkit has no system value for it.
int large_icon_metric() noexcept;

// The edge of the icon for a metric: 0 or less stands for 32.
std::uint32_t icon_edge(int metric) noexcept;

// An icon's colour bitmap (blue, green, red, alpha per pixel, top-down rows) and its mask
// bitmap read the same way (first byte 0 where the pixel belongs to the icon).
struct IconBitmaps {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> mask;
};

// When every alpha byte is 0 the alpha comes from the mask (255 where its first byte is 0,
// else 0) over as many pixels as both buffers hold; then blue and red change places.
Icon icon_from_bitmaps(IconBitmaps bitmaps);

// The icon of `icon_edge(metric)` pixels square from an icon group (.ico container); nothing
// when the group is missing, malformed or its image cannot be decoded.
std::optional<Icon> load_icon(std::span<const std::uint8_t> icon_group, int metric);

}  // namespace shell
