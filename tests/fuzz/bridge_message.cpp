// What a page posts to the bridge: command name, arguments as JSON text and the per-run key,
// then whether the page may run that command, and whether the opener may open an address.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/access_table.h"
#include "contract.h"
#include "shell/access_check.h"
#include "shell/invocation.h"
#include "shell/invoke_key.h"
#include "shell/invoke_message.h"

namespace {

using fuzz::contract;

const shell::InvokeKey KEY({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                            0xcc, 0xdd, 0xee, 0xff});

const shell::AccessTable& table() {
  static const shell::AccessTable t = config::make_access_table();
  return t;
}

// The bridge reads a field only when the message is an object and the field is text.
std::optional<std::string> text_field(const nlohmann::json& message, const char* name) {
  if (!message.is_object())
    return std::nullopt;
  const auto field = message.find(name);
  if (field == message.end() || !field->is_string())
    return std::nullopt;
  return field->get<std::string>();
}

// Any text goes on to routing, which answers an unknown name; only control characters (which
// would cut or garble the rejection on its way back) and overlong names stop here.
bool is_command_name(std::string_view name) {
  if (name.size() > shell::MAX_COMMAND_NAME)
    return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return false;
  }
  return true;
}

void check_access(const std::string& command) {
  const shell::Caller main_local{"main", "main", true};
  const shell::Caller main_remote{"main", "main", false};
  const shell::Caller other_local{"second", "second", true};
  const bool plugin = command.starts_with("plugin:");
  const auto remote = shell::check_access(table(), command, main_remote);
  if (contract(!remote, "a remote document runs nothing"))
    contract(remote.error() == shell::not_allowed(command), "a refusal names the command");
  contract(plugin == !shell::check_access(table(), command, other_local),
           "another window runs the program's own commands only");
  const bool allowed = shell::check_access(table(), command, main_local).has_value();
  contract(allowed == (!plugin || table().allowed.contains(command)),
           "the main window runs its own commands and the granted plugin commands");
  if (const auto target = shell::plugin_command(command)) {
    contract(
        "plugin:" + std::string(target->plugin) + "|" + std::string(target->command) == command,
        "a plugin command splits into its parts");
  }
}

// The opener's addresses: only the schemes its patterns name, never for a named application.
void check_opener_scope(const nlohmann::json& arguments) {
  const auto url = text_field(arguments, "url");
  if (!url)
    return;
  const shell::PluginScope& scope = table().plugin_scopes.at("opener");
  contract(!shell::url_in_scope(scope, *url, true), "an address for an application is refused");
  if (shell::url_in_scope(scope, *url, false)) {
    contract(url->starts_with("https://") || url->starts_with("http://") ||
                 url->starts_with("mailto:") || url->starts_with("tel:"),
             "the opener opens web, mail and telephone addresses only");
  }
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  const auto sent_key = text_field(message, "key");
  const auto request = shell::read_invoke_message(KEY, text_field(message, "cmd"),
                                                  text_field(message, "args"), sent_key);
  if (!sent_key || *sent_key != KEY.text()) {
    contract(!request && request.error().message == "invalid invocation key",
             "without the key nothing else is looked at");
    return 0;
  }
  if (!request) {
    contract(!request.error().message.empty(), "a refusal says why");
    return 0;
  }
  contract(is_command_name(request->command), "a command name holds no control character");
  contract(request->arguments.is_object() || !shell::is_plugin_name(request->command),
           "a plugin command's arguments are an object");
  contract(request->arguments == nlohmann::json::parse(*text_field(message, "args")),
           "arguments are the JSON text as sent");
  check_access(request->command);
  check_opener_scope(request->arguments);
  return 0;
}
