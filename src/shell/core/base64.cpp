/*
 * Converts between bytes and padded base64 text with GLib's incremental functions, checking the
 * text before decoding because GLib's decoder skips foreign characters instead of reporting them.
 */
#include "shell/base64.h"

#include <glib.h>

#include <algorithm>

namespace shell {
namespace {

bool in_alphabet(char c) {
  return g_ascii_isalnum(c) || c == '+' || c == '/';
}

bool is_base64(std::string_view text) {
  if (text.size() % 4 != 0)
    return false;
  // Padding counts only at the very end: "TQ==" leaves "TQ" to check, while "T===" leaves "T=" and
  // fails. Empty text passes and decodes to no bytes.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  return std::ranges::all_of(text.substr(0, text.size() - padding), in_alphabet);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Room for the worst case, cut to the real length below: 5 bytes reserve 12 characters and use
  // 8.
  std::string text((bytes.size() / 3 + 1) * 4 + 4, '\0');
  gint state = 0;
  gint save = 0;
  const auto* in = reinterpret_cast<const guchar*>(bytes.data());
  gsize length = g_base64_encode_step(in, bytes.size(), FALSE, text.data(), &state, &save);
  // The step holds back an incomplete group of one or two bytes; closing writes it out with its
  // padding.
  length += g_base64_encode_close(FALSE, text.data() + length, &state, &save);
  text.resize(length);
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (!is_base64(text))
    return std::nullopt;
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  gint state = 0;
  guint save = 0;
  const gsize length = g_base64_decode_step(text.data(), text.size(),
                                            reinterpret_cast<guchar*>(bytes.data()), &state, &save);
  bytes.resize(length);
  return bytes;
}

}  // namespace shell
