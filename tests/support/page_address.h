#pragma once
// The generator page's address in the program's own scheme, as the tests wait for and compare it.

#include <string_view>

namespace test {

inline constexpr std::string_view PAGE_PATH = "/pelvan-sfx/index.html";
inline constexpr std::string_view PAGE_URL = "pelvan://localhost/pelvan-sfx/index.html";

}  // namespace test
