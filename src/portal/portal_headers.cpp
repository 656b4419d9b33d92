#include "portal/portal_headers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include "shell/utf8.h"

namespace portal {

namespace {

constexpr std::array HOP_HEADERS{std::string_view("host"), std::string_view("content-length")};
constexpr std::array CREDENTIAL_HEADERS{std::string_view("cookie"),
                                        std::string_view("authorization")};

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9')
    return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
    return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_space_code_point(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence at the start of `text` when it encodes white space, else 0.
std::size_t leading_space(std::string_view text) {
  const auto code_point = shell::decode_utf8(text);
  return code_point && is_space_code_point(code_point->value) ? code_point->length : 0;
}

// Length of the UTF-8 sequence at the end of `text` when it encodes white space, else 0.
std::size_t trailing_space(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && text.size() - start < 4 &&
         is_continuation(static_cast<unsigned char>(text[start - 1]))) {
    --start;
  }
  if (start == 0)
    return 0;
  --start;
  const std::size_t length = text.size() - start;
  return leading_space(text.substr(start)) == length ? length : 0;
}

// "HTTP/1.1 103 Early Hints" and the like: more answers follow.
bool is_interim_status_line(std::string_view line) {
  const std::size_t space = line.find(' ');
  return space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
}

bool name_in(std::string_view name, auto const& lower_names) {
  const std::string lower = shell::ascii_lower(name);
  return std::find(lower_names.begin(), lower_names.end(), lower) != lower_names.end();
}

}  // namespace

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
}

bool is_field_value(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

std::string_view trim_space(std::string_view text) {
  while (const std::size_t n = leading_space(text))
    text.remove_prefix(n);
  while (const std::size_t n = trailing_space(text))
    text.remove_suffix(n);
  return text;
}

shell::Result<OutgoingHeaders> outgoing_headers(const std::optional<HeaderMap>& headers) {
  OutgoingHeaders out;
  if (!headers)
    return out;
  for (const auto& [name, value] : *headers) {
    if (name_in(name, HOP_HEADERS))
      continue;
    // The name is left out of the text: a value may be a secret, and the name points to it.
    if (!is_token(name))
      return shell::fail(shell::ErrorKind::invalid_arguments,
                         "bad header: invalid request header name");
    if (!is_field_value(value)) {
      return shell::fail(shell::ErrorKind::invalid_arguments,
                         "bad header: invalid value for request header " + name);
    }
    out.push_back({name, std::string(trim_space(value))});
  }
  return out;
}

bool has_header(const OutgoingHeaders& headers, std::string_view lower_name) {
  return std::any_of(headers.begin(), headers.end(), [&](const OutgoingHeader& header) {
    return shell::ascii_lower(header.name) == lower_name;
  });
}

void drop_redirect_headers(OutgoingHeaders& headers) {
  std::erase_if(headers, [](const OutgoingHeader& header) {
    return name_in(header.name, CREDENTIAL_HEADERS);
  });
}

bool is_gzip_encoding(std::optional<std::string_view> content_encoding) {
  if (!content_encoding)
    return false;
  std::size_t gzips = 0;
  std::size_t others = 0;
  std::string_view rest = *content_encoding;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string coding = shell::ascii_lower(trim_space(rest.substr(0, comma)));
    if (coding == "gzip" || coding == "x-gzip")
      ++gzips;
    else if (!coding.empty() && coding != "identity")
      ++others;
    if (comma == std::string_view::npos)
      break;
    rest.remove_prefix(comma + 1);
  }
  // Twice gzip, or gzip with a coding this client cannot undo, goes to the page as it came.
  return gzips == 1 && others == 0;
}

bool ResponseHeaders::add_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  // Only where a block starts (the first answer, or after an interim one) is this a status
  // line; elsewhere "HTTP/..." is a field whose name is no token.
  const bool block_start = !started_ || (complete_ && interim_);
  if (block_start && line.starts_with("HTTP/")) {
    fields_.clear();
    count_ = 0;
    started_ = true;
    interim_ = is_interim_status_line(line);
    complete_ = false;
    return true;
  }
  // Lines after the final blank one are trailers of a chunked body, not the answer's headers.
  if (complete_)
    return true;
  if (line.empty()) {
    complete_ = true;
    return true;
  }
  if (++count_ > MAX_RESPONSE_FIELDS)
    return false;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return true;
  const std::string_view name = line.substr(0, colon);
  if (!is_token(name))
    return true;
  fields_.emplace_back(shell::ascii_lower(name), std::string(line.substr(colon + 1)));
  return true;
}

std::optional<std::string_view> ResponseHeaders::first(std::string_view lower_name) const {
  for (const auto& [name, value] : fields_) {
    if (name == lower_name)
      return trim_space(value);
  }
  return std::nullopt;
}

HeaderMap ResponseHeaders::to_map() const {
  HeaderMap map;
  std::set<std::string_view> seen;
  for (const auto& [name, value] : fields_) {
    if (!seen.insert(name).second)
      continue;
    const std::string_view trimmed = trim_space(value);
    if (is_field_value(trimmed))
      map.emplace(name, trimmed);
  }
  return map;
}

}  // namespace portal
