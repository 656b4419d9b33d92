#include "shell/asset_protocol.h"

#include <glib.h>

#include <optional>

#include "shell/utf8.h"

namespace shell {
namespace {

std::string_view after_origin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos)
    return url;
  const std::string_view rest = url.substr(scheme_end + 3);
  const auto authority_end = rest.find_first_of("/?#");
  return authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "/" in front, "\" also separates, empty and "." segments vanish, ".." stays.
std::string table_path(std::string_view candidate) {
  std::string out;
  std::size_t start = 0;
  while (start <= candidate.size()) {
    auto end = candidate.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = candidate.size();
    const std::string_view segment = candidate.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      out += '/';
      out += segment;
    }
    start = end + 1;
  }
  return out.empty() ? "/" : out;
}

bool is_html_type(std::string_view type) {
  return type == "text/html";
}

// Valid text, the usual case, goes out as it came: the check is far cheaper than the copy.
// GLib also refuses NUL bytes, which are valid here; such files take the copying path.
std::vector<std::uint8_t> as_text(std::vector<std::uint8_t> bytes) {
  const char* data = reinterpret_cast<const char*>(bytes.data());
  if (g_utf8_validate_len(data, bytes.size(), nullptr))
    return bytes;
  const std::string text = utf8_lossy({data, bytes.size()});
  return {text.begin(), text.end()};
}

}  // namespace

std::string request_path(std::string_view url) {
  std::string_view path = after_origin(url);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.ends_with('/'))
    path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(path));
  if (!decoded.empty() && decoded.front() == '/')
    decoded.erase(0, 1);
  // "//" comes down to nothing only after its leading "/" is gone: the root, as well.
  return decoded.empty() ? "index.html" : decoded;
}

std::vector<std::string> asset_candidates(std::string_view request_path) {
  const std::string path(request_path);
  return {table_path(path), table_path(path + ".html"), table_path(path + "/index.html"),
          table_path("index.html")};
}

AssetResponse serve_asset(const bundle::AssetTable& table, std::string_view url) {
  const std::string path = request_path(url);
  for (const std::string& candidate : asset_candidates(path)) {
    auto bytes = table.get(candidate);
    if (!bytes)
      continue;
    AssetResponse response{200, content_type_for(*bytes, path), {}};
    response.body =
        is_html_type(response.content_type) ? as_text(std::move(*bytes)) : std::move(*bytes);
    return response;
  }
  const std::string message = "asset not found: " + path;
  return {500, "text/plain", {message.begin(), message.end()}};
}

}  // namespace shell
