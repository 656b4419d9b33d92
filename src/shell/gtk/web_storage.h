#pragma once
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>

#include "shell/gobject_ptr.h"

namespace shell {

// A web context whose storage (local storage included) lives on disk per user under the
// application's identifier, so it is the same for every run.
GObjectPtr<WebKitWebContext> persistent_web_context(std::string_view identifier);

// The program's own folder in the user's cache, where the web context keeps its caches.
std::filesystem::path program_cache_folder(std::string_view identifier);

}  // namespace shell
