#pragma once
// Collecting the web files of a directory as table sources.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "bundle/table_builder.h"

namespace bundle {

// Every regular file below `root`, sorted by table path so that builds are reproducible.
std::expected<std::vector<SourceFile>, std::string> read_dist(const std::filesystem::path& root);

}  // namespace bundle
