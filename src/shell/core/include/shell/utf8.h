#pragma once
// Bytes read as UTF-8 the lenient way: each broken sequence becomes U+FFFD.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct CodePoint {
  char32_t value;
  std::size_t length;  // bytes of its sequence
};

// The code point at the start of `bytes`; nothing when they do not begin with a well-formed
// sequence (overlong forms, surrogates and values above U+10FFFF are not).
std::optional<CodePoint> decode_utf8(std::string_view bytes);

// Each maximal invalid subpart counts as one replacement, as browsers and encoders do.
std::string utf8_lossy(std::string_view bytes);

// The same, with each NUL a U+FFFD as well: text that a C-string call expecting UTF-8 (as
// WebKit's are) takes whole. Text that is clean already comes back as it is, without a copy.
std::string utf8_lossy_without_nul(std::string text);

}  // namespace shell
