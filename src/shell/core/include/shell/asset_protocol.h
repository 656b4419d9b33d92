#pragma once
// Serving the asset table under the application's own origin: request path, candidates,
// content type and the answer. Free of GTK; the scheme handler only copies the answer out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/asset_table.h"

namespace shell {

inline constexpr std::string_view APP_SCHEME = "pelvan";
inline constexpr std::string_view APP_ORIGIN = "pelvan://localhost";

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The path of a request URL (after the origin, before "?" or "#"): one trailing "/" removed,
// percent-decoded (invalid UTF-8 becomes U+FFFD), one leading "/" removed, "" -> "index.html".
std::string request_path(std::string_view url);

// Table paths to try, in order: the path, +".html", +"/index.html", "index.html".
std::vector<std::string> asset_candidates(std::string_view request_path);

// From the answer's first bytes, else from the request path's extension.
std::string content_type_for(std::span<const std::uint8_t> bytes, std::string_view request_path);

// The complete answer for a request URL; 500 "asset not found: <path>" when no candidate exists.
AssetResponse serve_asset(const bundle::AssetTable& table, std::string_view url);

}  // namespace shell
