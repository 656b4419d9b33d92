#pragma once
// The add-on script the main window runs in every document: page bridge and desktop look.

#include <string_view>

namespace app {

// The add-on script's text, compiled into the program.
std::string_view addon_script();

}  // namespace app
