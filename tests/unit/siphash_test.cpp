/*
 * Checks the 128-bit SipHash-1-3 function and the path hash built on it against a text file of
 * reference vectors. The reader turns each data line into one record that keeps the original line
 * for failure messages. One test compares the two raw words for every record, the other the bucket
 * and slot hashes for records whose first key word is 0.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bundle/asset_table.h"
#include "bundle/placement.h"

namespace {

struct HashVector {
  std::string line;
  std::vector<std::uint8_t> input;
  std::uint64_t k0, k1, word0, word1;
  std::uint32_t bucket, a, b;
};

std::uint64_t hex(const std::string& text) {
  // Text that does not start with a hexadecimal number makes stoull throw, so a malformed line
  // ends the test with an error.
  return std::stoull(text, nullptr, 16);
}

// A line is an optional quoted input followed by "name=value" fields.
std::map<std::string, std::string> fields_of(std::string_view rest) {
  std::istringstream in{std::string(rest)};
  std::map<std::string, std::string> fields;
  for (std::string field; in >> field;) {
    // Splits at the first '=' and skips tokens that have none.
    const auto eq = field.find('=');
    if (eq != std::string::npos)
      fields[field.substr(0, eq)] = field.substr(eq + 1);
  }
  return fields;
}

std::vector<HashVector> read_vectors() {
  std::ifstream in(PELVAN_SOURCE_DIR "/tests/unit/data/siphash13-128.txt");
  std::vector<HashVector> vectors;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#'))
      continue;
    std::optional<std::string> quoted;
    std::string_view rest = line;
    if (line.starts_with('"')) {
      // There is no escape for a quote inside the input. For a line starting "abc" in quotes,
      // close is 4, the input is 3 characters and the rest begins after position 4.
      const auto close = line.find('"', 1);
      quoted = line.substr(1, close - 1);
      rest.remove_prefix(close + 1);
    }
    auto f = fields_of(rest);
    HashVector v{line,
                 {},
                 hex(f["k0"]),
                 hex(f["k1"]),
                 hex(f["word0"]),
                 hex(f["word1"]),
                 static_cast<std::uint32_t>(hex(f["bucket"])),
                 static_cast<std::uint32_t>(hex(f["A"])),
                 static_cast<std::uint32_t>(hex(f["B"]))};
    // Unlike the other fields, the length is read as decimal.
    const auto length = std::stoul(f["len"]);
    if (quoted) {
      v.input.assign(quoted->begin(), quoted->end());
    } else {
      // Without quoted text the input is counted up: length 3 gives the bytes 0, 1, 2, and values
      // wrap to 0 after 255.
      for (std::size_t i = 0; i < length; ++i)
        v.input.push_back(static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(v.input.size(), length) << line;
    vectors.push_back(std::move(v));
  }
  return vectors;
}

TEST(SipHash13, MatchesEveryReferenceVector) {
  const auto vectors = read_vectors();
  // With no vectors the loop below would pass without comparing anything.
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    const auto words = bundle::siphash13_128(v.k0, v.k1, v.input);
    EXPECT_EQ(words[0], v.word0) << v.line;
    EXPECT_EQ(words[1], v.word1) << v.line;
  }
}

TEST(SipHash13, PathHashSplitsTheWordsIntoBucketAndSlotHashes) {
  for (const auto& v : read_vectors()) {
    if (v.k0 != 0)
      continue;  // the table's first key word is always 0
    const std::string path(v.input.begin(), v.input.end());
    const auto h = bundle::path_hash(v.k1, path);
    EXPECT_EQ(h.bucket, v.bucket) << v.line;
    EXPECT_EQ(h.a, v.a) << v.line;
    EXPECT_EQ(h.b, v.b) << v.line;
  }
}

}  // namespace
