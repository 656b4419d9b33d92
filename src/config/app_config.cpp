#include "config/app_config.h"

#include "shell/fail_fast.h"
#include "shell/semver.h"

namespace config {

shell::Config make_config() {
  return shell::Config{
      .product_name = PRODUCT_NAME,
      .version = VERSION,
      .identifier = IDENTIFIER,
      .frontend_dist = "../dist",
      .bundle_icons = {"icons/icon.ico", "icons/icon.png"},
  };
}

shell::PackageInfo make_package_info(const shell::Config& config) {
  auto version = shell::parse_semver(config.version);
  if (!version)
    shell::fail_fast("invalid package version \"" + config.version + "\": " + version.error());
  return shell::PackageInfo{
      .name = config.product_name,
      .version = std::move(*version),
      .authors = AUTHORS,
      .description = "Pelvan App \u2013 HOLLOWFERN DUVODEZ",
      .package_name = "pelvan-app",
  };
}

}  // namespace config
