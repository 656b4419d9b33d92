/*
 * Turns an icon group into one square RGBA image. load_icon picks the entry for the wanted edge,
 * decodes it as PNG, scales it if needed and passes it through a BGRA colour bitmap and a mask
 * before icon_from_bitmaps makes the final pixels. Both halves must agree on byte order and on
 * what the mask means. A failure at any step gives nullopt, not a partial icon.
 */
#include "shell/icon.h"

#include <algorithm>
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gobject_ptr.h"
#include "shell/icon_group.h"

namespace shell {
namespace {

constexpr std::uint32_t DEFAULT_EDGE = 32;
constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool is_png(std::span<const std::uint8_t> image) {
  // The size test comes first so that memcmp never reads past a short image.
  return image.size() >= sizeof PNG_SIGNATURE &&
         std::memcmp(image.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0;
}

GObjectPtr<GdkPixbuf> decode_png(std::span<const std::uint8_t> png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader)
    return nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // Closing is required even after a failed write, or the loader complains when freed.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed)
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf)
    return nullptr;
  // The loader owns the pixbuf and is freed on return; the extra reference keeps the pixbuf alive.
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)));
}

// The loader's scaling when the group holds no image of the requested size.
GObjectPtr<GdkPixbuf> to_edge(GObjectPtr<GdkPixbuf> pixbuf, std::uint32_t edge) {
  if (static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get())) == edge &&
      static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get())) == edge) {
    return pixbuf;
  }
  const int side = static_cast<int>(edge);
  // Both sides are forced to the edge, so a 48x24 image becomes 32x32 for edge 32, without keeping
  // its proportions. Scaling gives null when memory runs out, which load_icon checks.
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(pixbuf.get(), side, side, GDK_INTERP_HYPER));
}

// The colour and mask bitmaps the system would hand out for this image.
std::optional<IconBitmaps> bitmaps_of(const GdkPixbuf* pixbuf) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // The copy loop below reads one byte per sample in R, G, B order, so any other layout is turned
  // away.
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (has_alpha ? 4 : 3)) {
    return std::nullopt;
  }
  IconBitmaps bitmaps;
  bitmaps.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  bitmaps.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const std::size_t pixels = std::size_t{bitmaps.width} * bitmaps.height;
  bitmaps.color.resize(pixels * 4);
  bitmaps.mask.resize(pixels * 4);
  const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  for (std::uint32_t y = 0; y < bitmaps.height; ++y) {
    // Rows may be padded, so each starts a stride after the last: 5 pixels of 3 bytes take 15
    // bytes, but the stride may be 16.
    const guint8* src = rows + y * stride;
    for (std::uint32_t x = 0; x < bitmaps.width; ++x, src += channels) {
      const std::size_t at = (std::size_t{y} * bitmaps.width + x) * 4;
      // An image without an alpha channel gets alpha 0 throughout and a mask of zeros, from which
      // icon_from_bitmaps then makes every pixel opaque.
      const std::uint8_t alpha = has_alpha ? src[3] : 0;
      bitmaps.color[at] = src[2];
      bitmaps.color[at + 1] = src[1];
      bitmaps.color[at + 2] = src[0];
      bitmaps.color[at + 3] = alpha;
      // Without an alpha channel every pixel belongs to the icon.
      const std::uint8_t outside = has_alpha && alpha == 0 ? 0xFF : 0x00;
      std::fill_n(bitmaps.mask.begin() + static_cast<std::ptrdiff_t>(at), 3, outside);
    }
  }
  return bitmaps;
}

}  // namespace

int large_icon_metric() noexcept {
  return static_cast<int>(DEFAULT_EDGE);
}

// Zero or a negative metric falls back to 32; it must not reach the cast, where -1 would become a
// huge edge.
std::uint32_t icon_edge(int metric) noexcept {
  return metric <= 0 ? DEFAULT_EDGE : static_cast<std::uint32_t>(metric);
}

Icon icon_from_bitmaps(IconBitmaps bitmaps) {
  std::vector<std::uint8_t>& pixels = bitmaps.color;
  const std::size_t count = pixels.size() / 4;
  // One pixel with non-zero alpha is enough to keep the alpha channel as it is; only a wholly
  // clear bitmap takes its alpha from the mask.
  bool all_clear = true;
  for (std::size_t i = 0; i < count && all_clear; ++i)
    all_clear = pixels[i * 4 + 3] == 0;
  if (all_clear) {
    const std::size_t shared = std::min(count, bitmaps.mask.size() / 4);
    // Mask 0 means inside the icon and gives alpha 0xFF, anything else gives 0. A fully
    // transparent image with an alpha channel has mask 0xFF everywhere and so stays clear. Pixels
    // beyond a shorter mask keep alpha 0.
    for (std::size_t i = 0; i < shared; ++i)
      pixels[i * 4 + 3] = bitmaps.mask[i * 4] == 0 ? 0xFF : 0x00;
  }
  // Swapping the first and third bytes turns BGRA into RGBA.
  for (std::size_t i = 0; i < count; ++i)
    std::swap(pixels[i * 4], pixels[i * 4 + 2]);
  return Icon{bitmaps.width, bitmaps.height, std::move(pixels)};
}

std::optional<Icon> load_icon(std::span<const std::uint8_t> icon_group, int metric) {
  const std::uint32_t edge = icon_edge(metric);
  const auto entries = parse_icon_group(icon_group);
  if (!entries)
    return std::nullopt;
  const IconGroupEntry* entry = choose_icon_entry(*entries, edge);
  // Only PNG entries are decoded; an entry in another format gives no icon.
  if (!entry || !is_png(entry->image))
    return std::nullopt;
  GObjectPtr<GdkPixbuf> pixbuf = decode_png(entry->image);
  if (!pixbuf)
    return std::nullopt;
  pixbuf = to_edge(std::move(pixbuf), edge);
  if (!pixbuf)
    return std::nullopt;
  auto bitmaps = bitmaps_of(pixbuf.get());
  if (!bitmaps)
    return std::nullopt;
  return icon_from_bitmaps(std::move(*bitmaps));
}

}  // namespace shell
