/*
 * Decodes UTF-8 strictly and repairs broken text. valid_sequence judges the bytes at one position
 * for all three public functions: decode_utf8 turns the first sequence into a code point, while
 * the lossy functions walk the whole text and put U+FFFD in place of what is broken.
 */
#include "shell/utf8.h"

#include <cstdint>

namespace shell {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

struct LeadByte {
  std::size_t length;  // 0: not a lead byte
  std::uint8_t second_min;
  std::uint8_t second_max;
};

// The allowed range of the second byte rules out overlong forms, surrogates and > U+10FFFF.
LeadByte lead_of(std::uint8_t b) {
  if (b < 0x80)
    return {1, 0, 0};
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (b >= 0xC2 && b <= 0xDF)
    return {2, 0x80, 0xBF};
  if (b == 0xE0)
    return {3, 0xA0, 0xBF};
  if (b == 0xED)
    return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF)
    return {3, 0x80, 0xBF};
  if (b == 0xF0)
    return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3)
    return {4, 0x80, 0xBF};
  if (b == 0xF4)
    return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Length of the valid sequence at `at`, or 0 with `consumed` set to the broken part's length.
std::size_t valid_sequence(std::string_view s, std::size_t at, std::size_t& consumed) {
  const LeadByte lead = lead_of(static_cast<std::uint8_t>(s[at]));
  // Starts at 1 so that a caller skipping a broken part always moves on. It grows only with
  // accepted bytes: in E2 82 41 it ends at 2, so one U+FFFD replaces E2 82 and the 41 is read
  // afresh as "A".
  consumed = 1;
  if (lead.length <= 1)
    return lead.length;
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (at + i >= s.size())
      return 0;
    const auto b = static_cast<std::uint8_t>(s[at + i]);
    const std::uint8_t lo = i == 1 ? lead.second_min : 0x80;
    const std::uint8_t hi = i == 1 ? lead.second_max : 0xBF;
    if (b < lo || b > hi)
      return 0;
    consumed = i + 1;
  }
  return lead.length;
}

// Appends `bytes` from `at` on, each broken sequence (and, if asked, each NUL) as U+FFFD.
void append_lossy(std::string& out, std::string_view bytes, std::size_t at, bool replace_nul) {
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence(bytes, at, consumed);
    // A NUL is a valid sequence of length 1 with consumed also 1, so the replacing branch steps
    // over just that byte.
    if (length > 0 && !(replace_nul && bytes[at] == '\0')) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out.append(REPLACEMENT);
      at += consumed;
    }
  }
}

}  // namespace

std::optional<CodePoint> decode_utf8(std::string_view bytes) {
  if (bytes.empty())
    return std::nullopt;
  std::size_t consumed = 0;
  const std::size_t length = valid_sequence(bytes, 0, consumed);
  if (length == 0)
    return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
  // 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
  return CodePoint{value, length};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_lossy(out, bytes, 0, false);
  return out;
}

std::string utf8_lossy_without_nul(std::string text) {
  // Measures the prefix that needs no change. Text that is wholly valid and without NUL is
  // returned as it came, and otherwise the repair resumes at clean, which is always a sequence
  // boundary.
  std::size_t clean = 0;
  for (std::size_t consumed = 0; clean < text.size() && text[clean] != '\0';) {
    const std::size_t length = valid_sequence(text, clean, consumed);
    if (length == 0)
      break;
    clean += length;
  }
  if (clean == text.size())
    return text;
  std::string out(text, 0, clean);
  append_lossy(out, text, clean, true);
  return out;
}

}  // namespace shell
