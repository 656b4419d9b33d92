/*
 * Places a web context's data and cache in folders named by the identifier under the user's data
 * and cache directories.
 */
#include "web_storage.h"

#include <string>

namespace shell {

GObjectPtr<WebKitWebContext> persistent_web_context(std::string_view identifier) {
  const std::string name(identifier);
  GPtr<gchar> data_dir(g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr));
  const std::filesystem::path cache_dir = program_cache_folder(identifier);
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.c_str(), nullptr));
  // The context keeps its own reference to the manager, so the local one may go.
  return adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

std::filesystem::path program_cache_folder(std::string_view identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / std::string(identifier);
}

}  // namespace shell
