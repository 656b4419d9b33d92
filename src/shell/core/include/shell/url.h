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

// Read as the webview reads addresses: tabs and newlines anywhere and blanks and controls at
// either end are dropped first, escapes stay as written (also in the host) and a bare "%" is an
// ordinary character. Nothing when `text` is not an absolute URL, holds a control inside or a
// blank in an address with an authority ("//"), or is a web address the webview could not load
// (no host, or a host its own reading refuses).
std::optional<Url> parse_url(std::string_view text);

}  // namespace shell
