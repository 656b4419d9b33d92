#pragma once
// Case rules of protocol text (scheme and host names, header names, method words): ASCII only,
// whatever the locale.

#include <string>
#include <string_view>

namespace shell {

std::string ascii_lower(std::string_view text);

}  // namespace shell
