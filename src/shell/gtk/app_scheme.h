#pragma once
#include <webkit2/webkit2.h>

#include "bundle/asset_table.h"

namespace shell {

// Serves `assets` under the application's own origin, as a secure, CORS-enabled scheme so
// that fetch and local storage work for its documents. `assets` must outlive `context`.
void register_app_scheme(WebKitWebContext* context, const bundle::AssetTable& assets);

}  // namespace shell
