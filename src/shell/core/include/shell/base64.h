#pragma once
// Binary data as base64 text (standard alphabet, padded), the form in which bytes cross the
// bridge, and back.

#include <string>
#include <string_view>

namespace shell {

std::string base64_encode(std::string_view bytes);
// Characters outside the alphabet are skipped, as GLib does.
std::string base64_decode(std::string_view text);

}  // namespace shell
