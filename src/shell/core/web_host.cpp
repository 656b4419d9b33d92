#include "web_host.h"

#include <arpa/inet.h>
#include <glib.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gobject_ptr.h"

namespace shell {
namespace {

using Labels = std::vector<std::string_view>;

// GLib takes a lone ":" for an IPv6 address; the webview takes no zone ("%…") in one.
bool is_ipv6_address(const char* host) {
  in6_addr address{};
  return std::strchr(host, '%') == nullptr && inet_pton(AF_INET6, host, &address) == 1;
}

bool forbidden_in_name(unsigned char c) {
  return c <= 0x20 || c == 0x7F || std::strchr("#%/:<>?@[\\]^|", c) != nullptr;
}

// The dot-separated labels, one empty label at the end (a trailing dot) left out.
Labels labels_of(std::string_view name) {
  Labels labels;
  for (const auto label : name | std::views::split('.'))
    labels.emplace_back(label.begin(), label.end());
  if (labels.size() > 1 && labels.back().empty())
    labels.pop_back();
  return labels;
}

// A label read as a number the way browsers read IPv4 parts: hex after "0x", octal after "0".
std::optional<std::uint64_t> number_of(std::string_view label) {
  int base = 10;
  if (label.size() > 1 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
    base = 16;
    label.remove_prefix(2);
    if (label.empty())
      return 0;
  } else if (label.size() > 1 && label[0] == '0') {
    base = 8;
    label.remove_prefix(1);
  }
  std::uint64_t value = 0;
  const char* end = label.data() + label.size();
  const auto [stop, error] = std::from_chars(label.data(), end, value, base);
  if (label.empty() || error != std::errc{} || stop != end)
    return std::nullopt;
  return value;
}

bool ends_in_a_number(const Labels& labels) {
  const std::string_view last = labels.back();
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return (!last.empty() && std::ranges::all_of(last, digit)) || number_of(last).has_value();
}

// Up to four numbers; all but the last are bytes, the last fills the bytes that are left.
bool is_ipv4_address(const Labels& labels) {
  if (labels.size() > 4)
    return false;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto value = number_of(labels[i]);
    const bool last = i + 1 == labels.size();
    const std::uint64_t limit = last ? std::uint64_t{1} << (8 * (5 - labels.size())) : 256;
    if (!value || *value >= limit)
      return false;
  }
  return true;
}

// International names as web addresses read them (UTS #46): no transitional mapping, the bidi
// and joiner rules checked; hyphens and lengths are the name service's business, not theirs.
constexpr std::uint32_t IDNA_OPTIONS =
    UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII;
constexpr std::uint32_t IDNA_TOLERATED =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using Idna = pelvan::Handle<UIDNA, uidna_close>;

// Null when ICU cannot make one; every name is refused then.
const UIDNA* uts46() {
  static const Idna idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    Idna made(uidna_openUTS46(IDNA_OPTIONS, &status));
    if (U_FAILURE(status))
      made.reset();
    return made;
  }();
  return idna.get();
}

// The ASCII form of a UTF-8 name, or nothing where the rules refuse it.
std::optional<std::string> ascii_name(const char* name) {
  const UIDNA* idna = uts46();
  if (!idna)
    return std::nullopt;
  // Room for any name the name service takes; a longer one needs a second call.
  std::string ascii(255, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length = uidna_nameToASCII_UTF8(
        idna, name, -1, ascii.data(), static_cast<std::int32_t>(ascii.size()), &info, &status);
    const bool grow = status == U_BUFFER_OVERFLOW_ERROR;
    if ((U_FAILURE(status) && !grow) || (info.errors & ~IDNA_TOLERATED) != 0)
      return std::nullopt;
    ascii.resize(static_cast<std::size_t>(length));
    if (!grow)
      return ascii;
  }
}

bool is_loadable_name(const char* host) {
  // Nothing comes back for a broken escape or one that stands for a NUL byte.
  const GPtr<gchar> decoded(g_uri_unescape_string(host, nullptr));
  if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr))
    return false;
  const std::optional<std::string> name = ascii_name(decoded.get());
  if (!name || name->empty() || std::ranges::any_of(*name, forbidden_in_name))
    return false;
  const Labels labels = labels_of(*name);
  return !ends_in_a_number(labels) || is_ipv4_address(labels);
}

}  // namespace

bool webview_reads_host(const char* host) {
  return std::strchr(host, ':') != nullptr ? is_ipv6_address(host) : is_loadable_name(host);
}

}  // namespace shell
