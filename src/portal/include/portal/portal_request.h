#pragma once
// One HTTP exchange with the maker's portal, run as a blocking job of the mk_fetch command.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "shell/error.h"

namespace portal {

// The most of a (decoded) response body that is read; the rest is left unread, silently.
inline constexpr std::size_t MAX_PORTAL_BODY = 64 * 1024 * 1024;

using HeaderMap = std::map<std::string, std::string>;

struct PortalRequest {
  std::string url;
  std::string method;
  std::optional<std::string> body;
  std::optional<HeaderMap> headers;
};

struct PortalResponse {
  std::uint16_t status = 0;
  HeaderMap headers;  // lower-case names
  std::string body;   // base64, padded
};

// The public root certificates compiled into the program (PEM).
std::span<const std::uint8_t> builtin_trust_roots();

// Blocks for the whole exchange. `trust_roots` (PEM) replaces the built-in list, for tests.
shell::Result<PortalResponse> fetch_from_portal(
    PortalRequest request, std::span<const std::uint8_t> trust_roots = builtin_trust_roots());

}  // namespace portal
