/*
 * Presents the compiled-in script bytes as text without copying; the length comes from the span,
 * not a terminator.
 */
#include "app/addon_script.h"

#include <cstdint>
#include <span>

extern const std::span<const std::uint8_t> pelvan_addon_script;

namespace app {

std::string_view addon_script() {
  return {reinterpret_cast<const char*>(pelvan_addon_script.data()), pelvan_addon_script.size()};
}

}  // namespace app
