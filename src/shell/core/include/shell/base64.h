#pragma once
// Binary data as base64 text (standard alphabet, padded), the form in which bytes cross the
// bridge, and back.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

std::string base64_encode(std::string_view bytes);
// Nothing when `text` is not base64 of that form: a character outside the alphabet, a length
// that is no multiple of four, or padding anywhere but in the last two places.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace shell
