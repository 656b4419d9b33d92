#pragma once
// Semantic versions: MAJOR.MINOR.PATCH with an optional "-pre-release" and "+build" part.

#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/error.h"

namespace shell {

Result<SemVer> parse_semver(std::string_view text);

}  // namespace shell
