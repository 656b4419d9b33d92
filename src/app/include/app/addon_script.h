#pragma once
#include <string_view>

namespace app {

// The add-on script's text, compiled into the program.
std::string_view addon_script();

}  // namespace app
