#pragma once
// The program's identity: the configuration record and the package information.

#include "shell/context.h"

namespace config {

inline constexpr const char* PRODUCT_NAME = "Pelvan SFX";
inline constexpr const char* VERSION = "1.0.0";
inline constexpr const char* IDENTIFIER = "de.hollowfern.pelvansfx";
inline constexpr const char* AUTHORS = "HOLLOWFERN DUVODEZ";

shell::Config make_config();

// The version text is parsed here; a text that is no semantic version is a broken build.
shell::PackageInfo make_package_info(const shell::Config& config);

}  // namespace config
