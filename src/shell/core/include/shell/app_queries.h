#pragma once
// The shell's application queries ("plugin:app|<command>"), answered from the context.

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "identity.h"
#include "shell/context.h"

namespace shell {

inline constexpr std::string_view SHELL_VERSION = identity::VERSION;

struct AppQuery {
  std::string_view name;  // "name" in "plugin:app|name"
  nlohmann::json (*answer)(const Context& context);
};

// The application group's commands: all are queries.
std::span<const AppQuery> app_queries();

// The answer, or nothing when this shell does not provide `command`.
std::optional<nlohmann::json> app_query(const Context& context, std::string_view command);

}  // namespace shell
