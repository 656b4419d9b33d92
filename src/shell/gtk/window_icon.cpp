/*
 * Copies an icon's raw RGBA pixels into a pixbuf and hands that to a GTK window.
 */
#include "window_icon.h"

#include "shell/gobject_ptr.h"

namespace shell {

void set_window_icon(GtkWindow* window, const Icon& icon) {
  constexpr std::size_t CHANNELS = 4;
  const std::size_t stride = std::size_t{icon.width} * CHANNELS;
  // The pixbuf is read by these dimensions, so the buffer must match them exactly: 32x32 needs a
  // stride of 128 and 128 * 32 = 4096 bytes.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != stride * icon.height)
    return;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on `icon` after the return.
  GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(stride)));
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace shell
