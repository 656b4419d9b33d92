#pragma once
// The configuration record and the package information, made from the program's identity.

#include "shell/context.h"

namespace config {

shell::Config make_config();

// The version text is parsed here; a text that is no semantic version is a broken build.
shell::PackageInfo make_package_info(const shell::Config& config);

}  // namespace config
