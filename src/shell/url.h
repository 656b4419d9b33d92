#pragma once
// A navigation target as the shell hands it to the program's navigation handler.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Scheme always lower case; for "http" and "https" the host too, and an empty path is "/".
struct Url {
  std::string scheme;
  std::string host;  // empty when has_host is false
  bool has_host = false;
  std::string text;  // the complete serialised address
};

// Nothing when `text` is not an absolute URL.
std::optional<Url> parse_url(std::string_view text);

}  // namespace shell
