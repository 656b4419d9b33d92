#pragma once
// The one call from the shell's start-up into the build-time bundle.

#include "bundle/asset_table.h"
#include "shell/context.h"

namespace config {

// Everything the shell is started with; runs on the start-up thread and reads no file.
shell::Context make_app_context(bundle::AssetTable assets);

}  // namespace config
