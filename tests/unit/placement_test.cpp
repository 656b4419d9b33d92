/*
 * Checks how paths are placed in the bundle's index, against reference vectors from a text file
 * and at the edges. read_vectors() turns the file into PlacementVector records, and the first test
 * compares them with what place_paths() gives for the same key and paths. The second takes its
 * paths from the same file and shows that build_index() finds a key of its own where fixed keys
 * fail. The last covers no paths, one path and a path given twice.
 */
#include "bundle/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PlacementVector {
  std::uint64_t key = 0;
  std::vector<std::string> paths;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::vector<std::string> slots;
};

std::vector<std::string> words_after(const std::string& line, const std::string& label) {
  std::istringstream in(line.substr(label.size()));
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

std::vector<PlacementVector> read_vectors() {
  std::ifstream in(PELVAN_SOURCE_DIR "/tests/unit/data/phf-placement.txt");
  std::vector<PlacementVector> vectors;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("key ")) {
      // A key line opens a new vector and the lines after it fill vectors.back(), so it must come
      // first in each group. The key is hexadecimal: "key ff" gives 255.
      vectors.push_back({std::stoull(line.substr(4), nullptr, 16), {}, {}, {}});
    } else if (line.starts_with("paths (input order)")) {
      vectors.back().paths = words_after(line, "paths (input order)");
    } else if (line.starts_with("displacements")) {
      // Words end at blanks, so a pair has none inside: "(3,7)" gives multiplier 3 and offset 7.
      for (const auto& pair : words_after(line, "displacements")) {
        unsigned multiplier = 0, offset = 0;
        EXPECT_EQ(std::sscanf(pair.c_str(), "(%u,%u)", &multiplier, &offset), 2) << pair;
        vectors.back().displacements.emplace_back(multiplier, offset);
      }
    } else if (line.starts_with("slots")) {
      vectors.back().slots = words_after(line, "slots");
    }
  }
  return vectors;
}

TEST(Placement, GivesTheReferenceDisplacementsAndSlotOrder) {
  const auto vectors = read_vectors();
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.key);
    const auto placement = bundle::place_paths(v.paths, v.key);
    ASSERT_TRUE(placement);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
    for (const auto& d : placement->displacements)
      displacements.emplace_back(d.multiplier, d.offset);
    EXPECT_EQ(displacements, v.displacements);
    std::vector<std::string> slots;
    // A slot holds an index into the input paths: slots {2, 0, 1} over a, b, c read c, a, b.
    for (std::size_t i : placement->slots)
      slots.push_back(v.paths[i]);
    EXPECT_EQ(slots, v.slots);
  }
}

TEST(Placement, KeysWithoutAPlacementFailAndTheBuildMovesOn) {
  const auto vectors = read_vectors();
  // Keys 1 to 5 are expected to fail for this list of 23 paths; other lists may well have a
  // placement under them.
  const auto files = std::find_if(vectors.begin(), vectors.end(),
                                  [](const PlacementVector& v) { return v.paths.size() == 23; });
  ASSERT_NE(files, vectors.end());
  for (std::uint64_t key : {1, 2, 3, 4, 5}) {
    EXPECT_FALSE(bundle::place_paths(files->paths, key)) << "key " << key;
  }
  const auto index = bundle::build_index(files->paths);
  ASSERT_TRUE(index);
  // The key that was found must repeat the same placement on its own.
  const auto again = bundle::place_paths(files->paths, index->key);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->slots, index->placement.slots);
}

TEST(Placement, SmallTablesAndDuplicatePaths) {
  const auto none = bundle::build_index(std::vector<std::string>{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->placement.displacements.empty());
  EXPECT_TRUE(none->placement.slots.empty());

  const auto one = bundle::build_index(std::vector<std::string>{"/index.html"});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->placement.slots, std::vector<std::size_t>{0});

  const auto twice = bundle::build_index(std::vector<std::string>{"/a", "/b", "/a"});
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("/a"), std::string::npos);
}

}  // namespace
