#include "shell/base64.h"

#include <glib.h>

namespace shell {

std::string base64_encode(std::string_view bytes) {
  std::string text((bytes.size() / 3 + 1) * 4 + 4, '\0');
  gint state = 0;
  gint save = 0;
  const auto* in = reinterpret_cast<const guchar*>(bytes.data());
  gsize length = g_base64_encode_step(in, bytes.size(), FALSE, text.data(), &state, &save);
  length += g_base64_encode_close(FALSE, text.data() + length, &state, &save);
  text.resize(length);
  return text;
}

std::string base64_decode(std::string_view text) {
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  gint state = 0;
  guint save = 0;
  const gsize length = g_base64_decode_step(text.data(), text.size(),
                                            reinterpret_cast<guchar*>(bytes.data()), &state, &save);
  bytes.resize(length);
  return bytes;
}

}  // namespace shell
