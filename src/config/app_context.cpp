/*
 * Gathers configuration, package information, window icon, access table and assets into one
 * context for the shell.
 */
#include "config/app_context.h"

#include <cstdint>
#include <span>

#include "config/access_table.h"
#include "config/app_config.h"
#include "shell/icon.h"

// The executable's icon group 32512 (icons/icon.ico, compiled in by the build).
extern const std::span<const std::uint8_t> pelvan_icon_group_32512;

namespace config {

shell::Context make_app_context(bundle::AssetTable assets) {
  // The package information is read from config, so it must be made before config is moved into
  // the context below.
  shell::Config config = make_config();
  shell::PackageInfo package_info = make_package_info(config);
  return shell::Context{
      .config = std::move(config),
      .package_info = std::move(package_info),
      .default_window_icon = shell::load_icon(pelvan_icon_group_32512, shell::large_icon_metric()),
      .access = make_access_table(),
      .assets = assets,
  };
}

}  // namespace config
