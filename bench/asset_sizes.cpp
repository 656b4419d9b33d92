// The embedded asset table's size as JSON: files, distinct streams, bytes compressed (each stream
// once, as the executable holds them) and bytes after decompression.
#include <cstdio>
#include <set>

#include "bundle/asset_table.h"

int main() {
  const auto& table = bundle::embedded_assets();
  std::set<const std::uint8_t*> streams;
  std::size_t files = 0;
  std::size_t compressed = 0;
  std::size_t raw = 0;
  for (const auto& entry : table.entries) {
    if (entry.path.empty())
      continue;
    ++files;
    if (streams.insert(entry.data.data()).second)
      compressed += entry.data.size();
    if (const auto bytes = table.get(entry.path))
      raw += bytes->size();
  }
  std::printf("{\"files\": %zu, \"streams\": %zu, \"compressed\": %zu, \"raw\": %zu}\n", files,
              streams.size(), compressed, raw);
  return 0;
}
