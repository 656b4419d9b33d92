/*
 * Parses a semantic version and writes it back as text. parse_semver peels the text from the
 * right: build metadata after the first "+", then the pre-release part after the first "-", and
 * what remains must be three numbers. Each piece is checked as it is cut off, so the first broken
 * one decides the error. Since nothing is normalised, to_string on a parsed version gives back
 * exactly the text that was parsed.
 */
#include "shell/semver.h"

#include <charconv>

namespace shell {
namespace {

std::unexpected<Error> invalid(std::string text) {
  return fail(ErrorKind::invalid_arguments, std::move(text));
}

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The emptiness test is needed because find_first_not_of finds nothing in an empty text either,
// which would pass "" as a number.
bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones in a pre-release part
// carry no leading zero.
bool valid_identifiers(std::string_view part, bool numeric_without_leading_zero) {
  if (part.empty())
    return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = part.find('.', start);
    const std::string_view ident =
        part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
    if (ident.empty())
      return false;
    for (char c : ident) {
      if (!is_ident_char(c))
        return false;
    }
    if (numeric_without_leading_zero && all_digits(ident) && ident.size() > 1 && ident[0] == '0')
      return false;
    if (dot == std::string_view::npos)
      return true;
    // After a trailing dot, start equals the size; substr allows that and yields an empty
    // identifier, so "rc." is refused on the next round.
    start = dot + 1;
  }
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (!all_digits(text))
    return invalid("the " + std::string(what) + " part is not a decimal number");
  if (text.size() > 1 && text[0] == '0')
    return invalid("the " + std::string(what) + " part has a leading zero");
  std::uint64_t value = 0;
  // Only digits get this far, so the conversion can fail only by overflow: 18446744073709551615 is
  // accepted, one more is not.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return invalid("the " + std::string(what) + " part is too large");
  }
  return value;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // The "+" has to be handled before the "-", as build metadata may contain hyphens: "1.0.0+a-b"
  // has no pre-release part.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata, false))
      return invalid("invalid build metadata");
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true))
      return invalid("invalid pre-release part");
    core = core.substr(0, dash);
  }
  const std::size_t first = core.find('.');
  const std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos)
    return invalid("expected MAJOR.MINOR.PATCH");
  const auto major = parse_number(core.substr(0, first), "major");
  if (!major)
    return std::unexpected(major.error());
  // For "1.20.3" the dots are at 1 and 4, so this takes 4 - 1 - 1 = 2 characters from index 2,
  // "20".
  const auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor");
  if (!minor)
    return std::unexpected(minor.error());
  const auto patch = parse_number(core.substr(second + 1), "patch");
  if (!patch)
    return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty())
    text += '-' + pre_release;
  if (!build_metadata.empty())
    text += '+' + build_metadata;
  return text;
}

}  // namespace shell
