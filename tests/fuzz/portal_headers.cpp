// The portal's response head, line by line as the client hands it over: status lines of
// interim and final answers, header fields, the blank line, and a chunked body's trailers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contract.h"
#include "portal/portal_headers.h"

namespace {

using fuzz::contract;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

void check_map(const portal::ResponseHeaders& headers, const portal::HeaderMap& map) {
  for (const auto& [name, value] : map) {
    contract(portal::is_token(name) && shell::ascii_lower(name) == name,
             "a header name handed on is a lower-case token");
    contract(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
             "a header value handed on holds no CR, LF or NUL");
    contract(portal::is_field_value(value), "a header value handed on is visible ASCII");
    contract(value.empty() || (!is_blank(value.front()) && !is_blank(value.back())),
             "a header value handed on is trimmed");
    const auto first = headers.first(name);
    contract(first && *first == value, "the first line of a name gives its value");
  }
}

// A status line's code is interim when it starts with 1 ("HTTP/1.1 103 Early Hints").
bool is_interim_status(std::string_view line) {
  const std::size_t space = line.find(' ');
  return space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
}

// A line that holds nothing but its line break ends a block.
bool is_blank(std::string_view line) {
  return line.find_first_not_of("\r\n") == std::string_view::npos;
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  portal::ResponseHeaders headers;
  // Blocks as the client meets them: a status line counts only where a block starts (the
  // first answer, or after an interim one's blank line); anywhere else it is an odd field.
  bool started = false;
  bool interim = false;
  bool complete = false;
  bool ended = false;  // a final answer's fields are complete
  portal::HeaderMap at_end;
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    const std::string_view line =
        newline == std::string_view::npos ? head : head.substr(0, newline + 1);
    head.remove_prefix(line.size());
    if (!headers.add_line(line))
      return 0;  // too many fields: the client stops the transfer
    if (ended) {
      contract(headers.to_map() == at_end, "trailers change no header of the answer");
      continue;
    }
    const bool block_start = !started || (complete && interim);
    if (block_start && line.starts_with("HTTP/")) {
      started = true;
      interim = is_interim_status(line);
      complete = false;
    } else if (!complete && is_blank(line)) {
      complete = true;
      ended = started && !interim;
    }
    if (ended)
      at_end = headers.to_map();
  }
  check_map(headers, headers.to_map());
  return 0;
}
