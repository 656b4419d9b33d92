#include "shell/invoke_message.h"

#include <algorithm>

#include "shell/access_check.h"

namespace shell {
namespace {

// Any other text is a name that is simply not found. Control characters are refused: the
// rejection text carries the name, and a NUL would cut it short on its way to the page.
bool valid_command_name(std::string_view name) {
  return name.size() <= MAX_COMMAND_NAME && std::ranges::none_of(name, [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

// Nesting depth of JSON text, strings skipped; stops counting once past the limit.
bool nested_too_deeply(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > MAX_ARGUMENT_DEPTH)
        return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::unexpected<Error> invalid_message(std::string text) {
  return fail(ErrorKind::invalid_message, std::move(text));
}

}  // namespace

Result<InvokeRequest> read_invoke_message(const InvokeKey& key,
                                          const std::optional<std::string>& cmd,
                                          const std::optional<std::string>& args,
                                          const std::optional<std::string>& sent_key) {
  if (!sent_key || !key.matches(*sent_key))
    return invalid_message("invalid invocation key");
  if (!cmd || !valid_command_name(*cmd))
    return invalid_message("invalid command name");
  const std::string& command = *cmd;
  if (!args)
    return invalid_message("invalid arguments for command " + command + ": not JSON text");
  if (args->size() > MAX_ARGUMENT_BYTES) {
    return invalid_message("invalid arguments for command " + command + ": larger than " +
                           std::to_string(MAX_ARGUMENT_BYTES >> 20) + " MiB");
  }
  if (nested_too_deeply(*args)) {
    return invalid_message("invalid arguments for command " + command + ": nested deeper than " +
                           std::to_string(MAX_ARGUMENT_DEPTH) + " levels");
  }
  nlohmann::json arguments = nlohmann::json::parse(*args, nullptr, false);
  if (arguments.is_discarded()) {
    return invalid_message("invalid arguments for command " + command + ": not JSON text");
  }
  // The program's own commands read such arguments as having no keys at all.
  if (!arguments.is_object() && is_plugin_name(command)) {
    return invalid_message("invalid arguments for command " + command + ": expected an object");
  }
  return InvokeRequest{command, std::move(arguments)};
}

}  // namespace shell
