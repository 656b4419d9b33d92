#pragma once
// One message the bridge script posts: the command name, the arguments as JSON text and the
// per-run key. Checked before anything runs.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/error.h"
#include "shell/invoke_key.h"

namespace shell {

inline constexpr std::size_t MAX_COMMAND_NAME = 256;
inline constexpr std::size_t MAX_ARGUMENT_BYTES = std::size_t{16} << 20;
inline constexpr std::size_t MAX_ARGUMENT_DEPTH = 128;

struct InvokeRequest {
  std::string command;
  nlohmann::json arguments;  // an object for plugin commands; any JSON value otherwise
};

// Fields that were not text arrive as nothing. The key is checked first, so that a caller
// without it learns nothing about the rest. The error is the rejection.
Result<InvokeRequest> read_invoke_message(const InvokeKey& key,
                                          const std::optional<std::string>& cmd,
                                          const std::optional<std::string>& args,
                                          const std::optional<std::string>& sent_key);

}  // namespace shell
