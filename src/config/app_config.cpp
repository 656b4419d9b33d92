/*
 * Copies the program's identity constants into the records the shell is started with.
 * make_package_info takes name and version from the finished configuration, so the two records
 * agree on both.
 */
#include "config/app_config.h"

#include <string>

#include "identity.h"
#include "shell/fail_fast.h"
#include "shell/semver.h"

namespace config {

shell::Config make_config() {
  return shell::Config{
      .product_name = std::string(identity::PRODUCT_NAME),
      .version = std::string(identity::VERSION),
      .identifier = std::string(identity::IDENTIFIER),
      .frontend_dist = "../dist",
      .bundle_icons = {"icons/icon.ico", "icons/icon.png"},
  };
}

shell::PackageInfo make_package_info(const shell::Config& config) {
  // The configuration holds the version as plain text, the package information holds it parsed. A
  // text that does not parse goes to fail_fast with the parser's message.
  auto version = shell::parse_semver(config.version);
  if (!version)
    shell::fail_fast("invalid package version \"" + config.version +
                     "\": " + version.error().message);
  return shell::PackageInfo{
      .name = config.product_name,
      .version = std::move(*version),
      .authors = std::string(identity::MAKER),
      .description = "Pelvan App \u2013 " + std::string(identity::MAKER),
      .package_name = "pelvan-app",
  };
}

}  // namespace config
