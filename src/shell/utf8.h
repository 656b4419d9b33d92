#pragma once
// Bytes read as UTF-8 the lenient way: each broken sequence becomes U+FFFD.

#include <string>
#include <string_view>

namespace shell {

// Each maximal invalid subpart counts as one replacement, as browsers and encoders do.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shell
