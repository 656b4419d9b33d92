/*
 * Checks one message from a page and turns it into an InvokeRequest or an error text. The key
 * comes first, then the command name, the size and nesting of the arguments, and finally the
 * parse. Error texts quote the command only after its name has passed, and the parser sees only
 * text within both limits.
 */
#include "shell/invoke_message.h"

#include <algorithm>

namespace shell {
namespace {

// Printable ASCII without blanks: every command name the shell or a plugin knows fits.
bool valid_command_name(std::string_view name) {
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7F.
  return !name.empty() && name.size() <= MAX_COMMAND_NAME &&
         std::ranges::all_of(name, [](char c) { return c > 0x20 && c < 0x7F; });
}

// Nesting depth of JSON text, strings skipped; stops counting once past the limit.
bool nested_too_deeply(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so `\"` does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // Text at exactly the limit passes; one more open bracket fails.
      if (++depth > MAX_ARGUMENT_DEPTH)
        return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      // A stray closing bracket must not wrap the unsigned depth. Bracket kinds are not matched
      // here; malformed text is left to the parser.
      --depth;
    }
  }
  return false;
}

}  // namespace

std::expected<InvokeRequest, std::string> read_invoke_message(
    const InvokeKey& key, const std::optional<std::string>& cmd,
    const std::optional<std::string>& args, const std::optional<std::string>& sent_key) {
  if (!sent_key || !key.matches(*sent_key))
    return std::unexpected("invalid invocation key");
  if (!cmd || !valid_command_name(*cmd))
    return std::unexpected("invalid command name");
  const std::string& command = *cmd;
  if (!args)
    return std::unexpected("invalid arguments for command " + command + ": not JSON text");
  if (args->size() > MAX_ARGUMENT_BYTES) {
    // The shift by 20 turns bytes into MiB, so 2097152 would read as 2.
    return std::unexpected("invalid arguments for command " + command + ": larger than " +
                           std::to_string(MAX_ARGUMENT_BYTES >> 20) + " MiB");
  }
  if (nested_too_deeply(*args)) {
    return std::unexpected("invalid arguments for command " + command + ": nested deeper than " +
                           std::to_string(MAX_ARGUMENT_DEPTH) + " levels");
  }
  // The false argument turns parser exceptions off; bad text comes back as a discarded value.
  nlohmann::json arguments = nlohmann::json::parse(*args, nullptr, false);
  if (arguments.is_discarded()) {
    return std::unexpected("invalid arguments for command " + command + ": not JSON text");
  }
  // `[]` and `3` are valid JSON but still rejected here.
  if (!arguments.is_object()) {
    return std::unexpected("invalid arguments for command " + command + ": expected an object");
  }
  return InvokeRequest{command, std::move(arguments)};
}

}  // namespace shell
