/*
 * Builds a minimal perfect hash over asset paths: n paths end up in exactly n slots, one each.
 * build_index refuses duplicates, then hands keys 0, 1, 2 and so on to place_paths until one
 * works. An attempt hashes the paths, groups them into buckets and looks for one displacement per
 * non-empty bucket that sends its members to free slots. SlotBoard holds the slots taken during
 * one attempt, and a failed attempt is dropped whole.
 */
#include "bundle/placement.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace bundle {
namespace {

constexpr std::uint64_t MAX_KEYS_TRIED = 100000;

// bucket_count is a divisor, so it must not be zero when there are hashes.
std::vector<std::vector<std::size_t>> fill_buckets(std::span<const PathHash> hashes,
                                                   std::size_t bucket_count) {
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < hashes.size(); ++i)
    buckets[hashes[i].bucket % bucket_count].push_back(i);
  return buckets;
}

// Largest first; stable sort keeps equal sizes in ascending bucket index.
std::vector<std::size_t> visiting_order(const std::vector<std::vector<std::size_t>>& buckets) {
  // Large buckets are the hardest to fit, so they go first, while most slots are free: sizes 1, 3,
  // 0, 3 give the order 1, 3, 0, 2.
  std::vector<std::size_t> order(buckets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return buckets[x].size() > buckets[y].size();
  });
  return order;
}

class SlotBoard {
 public:
  explicit SlotBoard(std::size_t n) : owner_(n, FREE), trial_mark_(n, 0) {}

  // True when every member lands on a free slot and no two members share one.
  bool fits(std::span<const std::size_t> members, std::span<const PathHash> hashes,
            const Displacement& d) {
    // A new number for each trial makes older marks stale, so a failed trial needs no clearing.
    // Counting from 1 keeps the initial zeros from matching.
    ++trial_;
    const auto n = static_cast<std::uint32_t>(owner_.size());
    for (std::size_t m : members) {
      const std::uint32_t slot = slot_of(hashes[m], d, n);
      if (owner_[slot] != FREE || trial_mark_[slot] == trial_)
        return false;
      trial_mark_[slot] = trial_;
    }
    return true;
  }

  // Expects a displacement that fits has accepted for these members; an owner already in a slot
  // would be overwritten.
  void occupy(std::span<const std::size_t> members, std::span<const PathHash> hashes,
              const Displacement& d) {
    const auto n = static_cast<std::uint32_t>(owner_.size());
    for (std::size_t m : members)
      owner_[slot_of(hashes[m], d, n)] = m;
  }

  // Empties the board, so this must be the last call on it. Once every bucket is placed, no FREE
  // entry is left.
  std::vector<std::size_t> take_slots() { return std::move(owner_); }

 private:
  static constexpr std::size_t FREE = static_cast<std::size_t>(-1);
  std::vector<std::size_t> owner_;
  std::vector<std::uint64_t> trial_mark_;
  std::uint64_t trial_ = 0;
};

std::optional<Displacement> find_pair(std::span<const std::size_t> members,
                                      std::span<const PathHash> hashes, SlotBoard& board) {
  const auto n = static_cast<std::uint32_t>(hashes.size());
  // Tries up to n * n pairs with the offset running fastest: for n = 2 these are (0, 0), (0, 1),
  // (1, 0), (1, 1).
  for (std::uint32_t multiplier = 0; multiplier < n; ++multiplier) {
    for (std::uint32_t offset = 0; offset < n; ++offset) {
      const Displacement d{multiplier, offset};
      if (board.fits(members, hashes, d))
        return d;
    }
  }
  return std::nullopt;
}

}  // namespace

PathHash path_hash(std::uint64_t key, std::string_view path) noexcept {
  const auto words =
      siphash13_128(0, key, {reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
  return {static_cast<std::uint32_t>(words[0] >> 32), static_cast<std::uint32_t>(words[0]),
          static_cast<std::uint32_t>(words[1])};
}

std::optional<Placement> place_paths(std::span<const std::string> paths, std::uint64_t key) {
  std::vector<PathHash> hashes;
  hashes.reserve(paths.size());
  for (const auto& p : paths)
    hashes.push_back(path_hash(key, p));

  const auto buckets = fill_buckets(hashes, bucket_count_for(paths.size()));
  Placement placement{std::vector<Displacement>(buckets.size(), Displacement{0, 0}), {}};
  SlotBoard board(paths.size());
  for (std::size_t b : visiting_order(buckets)) {
    if (buckets[b].empty())
      break;  // the rest are empty too and keep (0, 0)
    const auto pair = find_pair(buckets[b], hashes, board);
    if (!pair)
      return std::nullopt;
    placement.displacements[b] = *pair;
    board.occupy(buckets[b], hashes, *pair);
  }
  placement.slots = board.take_slots();
  return placement;
}

std::expected<Index, std::string> build_index(std::span<const std::string> paths) {
  // Equal paths hash alike under every key and would collide in every trial, so without this check
  // all keys would be tried in vain.
  std::unordered_set<std::string_view> seen;
  for (const auto& p : paths) {
    if (!seen.insert(p).second)
      return std::unexpected("duplicate asset path: " + p);
  }
  for (std::uint64_t key = 0; key < MAX_KEYS_TRIED; ++key) {
    if (auto placement = place_paths(paths, key))
      return Index{key, std::move(*placement)};
  }
  return std::unexpected("no hash key places every asset path");
}

}  // namespace bundle
