/*
 * Draws the key from the system's random source, renders it as hex and checks received text
 * against that rendering, so upper-case digits do not match.
 */
#include "shell/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace shell {

Result<InvokeKey> InvokeKey::generate() {
  std::array<std::uint8_t, SIZE> bytes{};
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop resumes
  // at the first unfilled byte.
  while (filled < SIZE) {
    const ssize_t got = getrandom(bytes.data() + filled, SIZE - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return fail(ErrorKind::failed,
                  std::string("cannot read the random source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return InvokeKey(bytes);
}

std::string InvokeKey::text() const {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(SIZE * 2);
  for (std::uint8_t b : bytes_) {
    // High half first: 0x3F becomes "3f".
    out += DIGITS[b >> 4];
    out += DIGITS[b & 0xF];
  }
  return out;
}

bool InvokeKey::matches(std::string_view text) const noexcept {
  const std::string expected = this->text();
  if (text.size() != expected.size())
    return false;
  // Gathers the differing bits of every position without an early exit; it stays 0 only when all
  // characters agree.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(text[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace shell
