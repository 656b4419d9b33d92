/*
 * Answers fixed questions about the program from its context and constants, matching the command
 * name exactly.
 */
#include "shell/app_commands.h"

namespace shell {

std::optional<nlohmann::json> app_query(const Context& context, std::string_view command) {
  if (command == "name")
    return context.package_info.name;
  if (command == "version")
    return context.package_info.version.to_string();
  if (command == "identifier")
    return context.config.identifier;
  if (command == "shell_version")
    return std::string(SHELL_VERSION);
  // Not started from an installer package of any kind.
  if (command == "bundle_type")
    return nullptr;
  if (command == "supports_multiple_windows")
    return true;
  // Unlike the JSON null for bundle_type, an empty optional means the command is none of these.
  return std::nullopt;
}

}  // namespace shell
