#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>

#include "drag_out.h"
#include "shell/drag_file.h"

extern const std::span<const std::uint8_t> pelvan_drag_out_script;

namespace shell {

std::string drag_out_script(const InvokeKey& key, const std::filesystem::path& folder) {
  const std::string_view function(reinterpret_cast<const char*>(pelvan_drag_out_script.data()),
                                  pelvan_drag_out_script.size());
  // As JSON the values are a literal of the script whatever they hold.
  const nlohmann::json values = {
      {"key", key.text()},
      {"folder", drag_folder_uri(folder)},
      {"tokenBytes", DRAG_TOKEN_BYTES},
  };
  return std::string(function) + "(" + values.dump(-1, ' ', true) + ");\n";
}

}  // namespace shell
