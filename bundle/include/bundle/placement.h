#pragma once
// The perfect-hash index of the asset table: where each path sits, and how the build finds
// a key and displacements that give every path a slot of its own.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/asset_table.h"

namespace bundle {

struct PathHash {
  std::uint32_t bucket;  // upper half of the first word
  std::uint32_t a;       // lower half of the first word
  std::uint32_t b;       // lower half of the second word
};

PathHash path_hash(std::uint64_t key, std::string_view path) noexcept;

// Slot of a path with hash `h` under displacement `d` in a table of `slot_count` entries.
inline std::uint32_t slot_of(const PathHash& h, const Displacement& d,
                             std::uint32_t slot_count) noexcept {
  return (d.offset + h.a * d.multiplier + h.b) % slot_count;
}

// Few enough paths per bucket that a displacement for each is found quickly, enough that the
// table of displacements stays small.
inline constexpr std::size_t PATHS_PER_BUCKET = 5;

inline std::size_t bucket_count_for(std::size_t entry_count) noexcept {
  return (entry_count + PATHS_PER_BUCKET - 1) / PATHS_PER_BUCKET;
}

struct Placement {
  std::vector<Displacement> displacements;  // one per bucket
  std::vector<std::size_t> slots;           // slots[s]: index of the path in slot s
};

// The placement for one key, or nothing when some bucket finds no free pair.
std::optional<Placement> place_paths(std::span<const std::string> paths, std::uint64_t key);

struct Index {
  std::uint64_t key = 0;
  Placement placement;
};

// Tries keys in a fixed order so that the same paths always give the same table.
std::expected<Index, std::string> build_index(std::span<const std::string> paths);

}  // namespace bundle
