/*
 * Converts between the page's JSON and the portal's structs. Decoding reads url, method, body and
 * headers in that order and stops at the first fault, so an error names a single key. Writing
 * serialises status and headers as an object, then splices the body text in behind them.
 */
#include "portal/portal_json.h"

#include <string_view>

#include "shell/invocation.h"

namespace portal {

namespace {

using nlohmann::json;

std::string type_fault(const json& found, std::string_view expected) {
  return "invalid type: " + std::string(found.type_name()) + ", expected " + std::string(expected);
}

std::unexpected<shell::Error> invalid(const char* key, std::string_view detail) {
  return std::unexpected(shell::invalid_arguments(MK_FETCH, key, detail));
}

// Every key of arguments that are not an object counts as missing.
const json* member(const json& arguments, const char* key) {
  if (!arguments.is_object())
    return nullptr;
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

shell::Result<std::string> required_string(const json& arguments, const char* key) {
  const json* value = member(arguments, key);
  if (!value)
    return invalid(key, "missing field `" + std::string(key) + "`");
  if (!value->is_string())
    return invalid(key, type_fault(*value, "a string"));
  return value->get<std::string>();
}

// An absent key and a JSON null both give no value, while an empty string remains a value: a
// request with body "" still has a body.
shell::Result<std::optional<std::string>> optional_string(const json& arguments, const char* key) {
  const json* value = member(arguments, key);
  if (!value || value->is_null())
    return std::nullopt;
  if (!value->is_string())
    return invalid(key, type_fault(*value, "a string"));
  return value->get<std::string>();
}

shell::Result<std::optional<HeaderMap>> optional_headers(const json& arguments, const char* key) {
  const json* value = member(arguments, key);
  if (!value || value->is_null())
    return std::nullopt;
  if (!value->is_object()) {
    return invalid(key, type_fault(*value, "a map of strings"));
  }
  HeaderMap headers;
  for (const auto& [name, entry] : value->items()) {
    // One entry that is not a string fails the whole map, and the error names the key "headers",
    // not the entry.
    if (!entry.is_string()) {
      return invalid(key, type_fault(entry, "a string"));
    }
    headers.emplace(name, entry.get<std::string>());
  }
  return headers;
}

}  // namespace

shell::Result<PortalRequest> decode_portal_request(const json& arguments) {
  auto url = required_string(arguments, "url");
  if (!url)
    return std::unexpected(std::move(url.error()));
  auto method = required_string(arguments, "method");
  if (!method)
    return std::unexpected(std::move(method.error()));
  auto body = optional_string(arguments, "body");
  if (!body)
    return std::unexpected(std::move(body.error()));
  auto headers = optional_headers(arguments, "headers");
  if (!headers)
    return std::unexpected(std::move(headers.error()));
  return PortalRequest{std::move(*url), std::move(*method), std::move(*body), std::move(*headers)};
}

std::string write_portal_response(PortalResponse response) {
  nlohmann::ordered_json head;
  head["status"] = response.status;
  head["headers"] = nlohmann::ordered_json::object();
  for (auto& [name, value] : response.headers)
    head["headers"][name] = std::move(value);
  // Compact, with non-ASCII left unescaped. dump throws on invalid UTF-8; values from
  // ResponseHeaders::to_map are limited to printable ASCII and tabs.
  std::string text = head.dump(-1, ' ', false);
  // The body is base64, which needs no escapes: appended as it is, it is not copied into a
  // JSON value first (it can be 90 MB).
  text.pop_back();
  // The closing brace is gone by now, so the body can follow as the last member. The 11 counts the
  // added characters: 9 for ,"body":" and 2 for the final quote and brace.
  text.reserve(text.size() + response.body.size() + 11);
  text += ",\"body\":\"";
  text += response.body;
  text += "\"}";
  return text;
}

}  // namespace portal
