#pragma once
// Semantic versions: MAJOR.MINOR.PATCH with an optional "-pre-release" and "+build" part.

#include <expected>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace shell {

std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace shell
