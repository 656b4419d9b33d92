// Version texts come from the build's configuration and from what a page may ask about.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contract.h"
#include "shell/semver.h"

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto version = shell::parse_semver(text);
  if (!version) {
    fuzz::contract(!version.error().message.empty(), "a refusal says why");
    return 0;
  }
  // No leading zeros and identifiers kept as written: an accepted text has one spelling.
  fuzz::contract(version->to_string() == text, "an accepted version is written as it was read");
  const auto again = shell::parse_semver(version->to_string());
  if (!fuzz::contract(again.has_value(), "a written version is read again"))
    return 0;
  fuzz::contract(again->major == version->major && again->minor == version->minor &&
                     again->patch == version->patch && again->pre_release == version->pre_release &&
                     again->build_metadata == version->build_metadata,
                 "a written version reads as the same version");
  return 0;
}
