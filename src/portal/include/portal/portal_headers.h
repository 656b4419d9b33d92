#pragma once
// Header rules of the portal request: what of the page's headers goes on the wire, and
// which response headers the page gets back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "portal/portal_request.h"
#include "shell/ascii.h"
#include "shell/error.h"

namespace portal {

// A response with more header fields than this is refused.
inline constexpr std::size_t MAX_RESPONSE_FIELDS = 100;

bool is_token(std::string_view text);
// Tab, space and visible ASCII only.
bool is_field_value(std::string_view text);
// Strips white space in the Unicode sense (UTF-8) from both ends.
std::string_view trim_space(std::string_view text);

struct OutgoingHeader {
  std::string name;   // as the page gave it
  std::string value;  // trimmed
};
using OutgoingHeaders = std::vector<OutgoingHeader>;

// The page's headers without Host and Content-Length, checked before anything is sent;
// the error is the bad-header text.
shell::Result<OutgoingHeaders> outgoing_headers(const std::optional<HeaderMap>& headers);
bool has_header(const OutgoingHeaders& headers, std::string_view lower_name);
// A redirected request carries no credentials of the page.
void drop_redirect_headers(OutgoingHeaders& headers);

// True when a content-encoding value says gzip and nothing else that changes the bytes:
// names in any case, "identity" and empty list members aside.
bool is_gzip_encoding(std::optional<std::string_view> content_encoding);

// The header lines of one response, as the client hands them over one by one.
class ResponseHeaders {
 public:
  // False once the response has more fields than allowed.
  bool add_line(std::string_view line);
  // The final (not interim) response's header block has ended with its blank line.
  bool complete() const noexcept { return complete_ && !interim_; }
  // The first line's value for a lower-case name, trimmed, whatever bytes it holds.
  std::optional<std::string_view> first(std::string_view lower_name) const;
  // One entry per name: the first line's trimmed value, or no entry when that holds
  // anything but tab, space and visible ASCII.
  HeaderMap to_map() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;  // lower-case name, raw value
  std::size_t count_ = 0;
  bool started_ = false;   // a status line has come
  bool interim_ = false;   // the current block is a 1xx answer: another block follows
  bool complete_ = false;  // the blank line after the fields has come
};

}  // namespace portal
