#pragma once
// The embedded web files: path -> one brotli stream, found through a perfect-hash index.
// The look-up costs one SipHash-1-3 and one comparison and allocates nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace bundle {

struct Displacement {
  std::uint32_t multiplier;
  std::uint32_t offset;
};

struct AssetEntry {
  std::string_view path;               // "/pelvan-sfx/index.html"
  std::span<const std::uint8_t> data;  // brotli stream, window 22
};

struct AssetTable {
  std::uint64_t key = 0;  // second SipHash key word; the first is 0
  std::span<const Displacement> displacements;
  std::span<const AssetEntry> entries;  // slot order
  // Content-security-policy hash sources of the script files ("'sha256-…'"): part of the
  // table's form, though nothing reads them, since the pages run without such a policy.
  std::span<const std::string_view> script_hashes;

  // The entry whose path equals `path` byte for byte, or nullptr.
  const AssetEntry* find(std::string_view path) const noexcept;
  // The decompressed file; nothing when absent or when its stream is damaged.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
};

// SipHash-1-3 with 128-bit output, key words (k0, k1).
std::array<std::uint64_t, 2> siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                           std::span<const std::uint8_t> data) noexcept;

// The table compiled into the executable by the build step.
const AssetTable& embedded_assets();

}  // namespace bundle
