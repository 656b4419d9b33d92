#pragma once
// The build step's table: files in, compressed streams, index and script digests out.
// The host tool writes it as C++; tests and benchmarks use it directly from memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bundle/asset_table.h"

namespace bundle {

struct SourceFile {
  std::string path;  // table path: "/" in front, "/" between segments
  std::vector<std::uint8_t> content;
};

struct BuiltEntry {
  std::string path;
  std::size_t stream;  // index into BuiltTable::streams
};

struct BuiltTable {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  std::vector<BuiltEntry> entries;                 // slot order
  std::vector<std::vector<std::uint8_t>> streams;  // one per distinct file content
  std::vector<std::string> script_hashes;          // "'sha256-…'" per ".js" file, path order
};

std::expected<BuiltTable, std::string> build_table(const std::vector<SourceFile>& files);

// Brotli, window 22, highest quality; nothing when the encoder fails.
std::optional<std::vector<std::uint8_t>> compress(const std::vector<std::uint8_t>& content);

// Content-security-policy hash source of a script: "'sha256-" + base64(digest) + "'".
std::string script_hash_source(const std::vector<std::uint8_t>& content);

// A C++ source file defining bundle::embedded_assets() with this table.
std::string table_source(const BuiltTable& table);

// A built table viewed as an AssetTable in memory; pinned, since the view points into it.
class MemoryTable {
 public:
  explicit MemoryTable(BuiltTable built);
  MemoryTable(const MemoryTable&) = delete;
  MemoryTable& operator=(const MemoryTable&) = delete;

  const AssetTable& table() const noexcept { return table_; }

 private:
  BuiltTable built_;
  std::vector<AssetEntry> entries_;
  std::vector<std::string_view> hashes_;
  AssetTable table_;
};

}  // namespace bundle
