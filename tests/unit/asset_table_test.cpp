/*
 * Builds small asset tables in memory and checks lookup, content and script hashes against the
 * files that went in. built() turns a list of SourceFile into a BuiltTable, MemoryTable takes that
 * over, and the tests query its table(): find() for an entry, get() for the unpacked content.
 * Damage to a stream has to be done on the BuiltTable, before it is moved into MemoryTable.
 */
#include "bundle/asset_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bundle/placement.h"
#include "bundle/table_builder.h"

namespace {

using namespace std::string_literals;

using bundle::BuiltTable;
using bundle::MemoryTable;
using bundle::SourceFile;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// A failed build is recorded as a test failure but does not stop the test, which goes on with an
// empty table. The error is read only in that case, since gtest evaluates the streamed text on
// failure alone.
BuiltTable built(const std::vector<SourceFile>& files) {
  auto table = bundle::build_table(files);
  EXPECT_TRUE(table) << table.error();
  return table ? std::move(*table) : BuiltTable{};
}

std::vector<SourceFile> many_files() {
  std::vector<SourceFile> files;
  // The directory is the number modulo 7, so file 8 is /dir1/file-8.txt and holds "file 8"; the
  // number keeps paths and contents distinct.
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(i);
    files.push_back(
        {"/dir" + std::to_string(i % 7) + "/file-" + n + ".txt", bytes_of("file " + n)});
  }
  files.push_back({"/index.html", bytes_of("<!doctype html>start")});
  files.push_back({"/Index.html", bytes_of("capital")});
  files.push_back({"/größe/ü.js", bytes_of("let ü = 1;")});
  files.push_back({"/with space/a b.css", bytes_of("a{}")});
  return files;
}

TEST(AssetTable, FindsEveryPathAtItsOwnSlot) {
  const auto files = many_files();
  const MemoryTable memory(built(files));
  const auto& table = memory.table();
  ASSERT_EQ(table.entries.size(), files.size());
  // One displacement for five files, rounded up: 154 files give 158 / 5 = 31.
  EXPECT_EQ(table.displacements.size(), (files.size() + 4) / 5);
  for (const auto& entry : table.entries) {
    EXPECT_EQ(table.find(entry.path), &entry) << entry.path;
  }
  for (const auto& file : files) {
    EXPECT_EQ(table.get(file.path), file.content) << file.path;
  }
}

TEST(AssetTable, AbsentPathsLandOnAnotherEntryAndTheComparisonRejectsThem) {
  const MemoryTable memory(built(many_files()));
  const auto& table = memory.table();
  const std::vector<std::string> absent = {
      "",
      "/",
      "index.html",
      "/index.htm",
      "/index.html/",
      "/INDEX.HTML",
      "/index.html\0"s,
      "/dir2/file-1.txt",
      "/dir0/file-0.txt ",
      "/größe/u.js",
  };
  for (const auto& path : absent) {
    // Repeats the lookup by hand: the hash picks a bucket, and the bucket's displacement picks the
    // slot. An absent path gets a slot in range too, so comparing the stored path is what turns it
    // away.
    const auto h = bundle::path_hash(table.key, path);
    const auto slot = bundle::slot_of(h, table.displacements[h.bucket % table.displacements.size()],
                                      static_cast<std::uint32_t>(table.entries.size()));
    ASSERT_LT(slot, table.entries.size());
    EXPECT_NE(table.entries[slot].path, path);
    EXPECT_EQ(table.find(path), nullptr) << path;
    EXPECT_FALSE(table.get(path)) << path;
  }
}

TEST(AssetTable, IdenticalFilesShareOneStream) {
  const std::vector<SourceFile> files = {
      {"/a.png", bytes_of("same bytes")},
      {"/copy/a.png", bytes_of("same bytes")},
      {"/other.png", bytes_of("other bytes")},
  };
  const MemoryTable memory(built(files));
  const auto& table = memory.table();
  ASSERT_NE(table.find("/a.png"), nullptr);
  ASSERT_NE(table.find("/copy/a.png"), nullptr);
  EXPECT_EQ(table.find("/a.png")->data.data(), table.find("/copy/a.png")->data.data());
  EXPECT_NE(table.find("/a.png")->data.data(), table.find("/other.png")->data.data());
  EXPECT_EQ(table.get("/a.png"), bytes_of("same bytes"));
  EXPECT_EQ(table.get("/copy/a.png"), bytes_of("same bytes"));
  EXPECT_EQ(built(files).streams.size(), 2u);
}

TEST(AssetTable, OutputLargerThanTheStreamGrowsTheBuffer) {
  std::vector<std::uint8_t> big(3 << 20);
  // Fifty each of 0 to 4, then one 5, repeating after 251 bytes: 3 MiB that pack to under a
  // hundredth, so the stream's size says little about the output's.
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::uint8_t>(i % 251 / 50);
  const MemoryTable memory(built({{"/big.bin", big}, {"/empty.txt", {}}}));
  EXPECT_LT(memory.table().find("/big.bin")->data.size(), big.size() / 100);
  EXPECT_EQ(memory.table().get("/big.bin"), big);
  EXPECT_EQ(memory.table().get("/empty.txt"), std::vector<std::uint8_t>{});
}

TEST(AssetTable, DamagedStreamsCountAsAbsent) {
  const std::vector<std::pair<std::string, std::function<void(std::vector<std::uint8_t>&)>>>
      damages = {
          {"truncated", [](auto& s) { s.resize(s.size() / 2); }},
          {"last byte cut", [](auto& s) { s.pop_back(); }},
          {"emptied", [](auto& s) { s.clear(); }},
          {"trailing bytes", [](auto& s) { s.push_back(0x42); }},
          {"header overwritten", [](auto& s) { s.assign(s.size(), 0xFF); }},
      };
  std::string content;
  for (int i = 0; i < 400; ++i)
    content += "line " + std::to_string(i * 7919 % 1000) + "\n";
  for (const auto& [name, damage] : damages) {
    BuiltTable table = built({{"/page.html", bytes_of(content)}, {"/index.html", bytes_of("x")}});
    // The builder decides the order of the entries, so the page's stream is looked up by path.
    damage(table.streams[table.entries[0].path == "/page.html" ? table.entries[0].stream
                                                               : table.entries[1].stream]);
    const MemoryTable memory(std::move(table));
    // The entry is still found, since the damage shows only when get() unpacks the stream.
    EXPECT_NE(memory.table().find("/page.html"), nullptr) << name;
    EXPECT_FALSE(memory.table().get("/page.html")) << name;
    EXPECT_EQ(memory.table().get("/index.html"), bytes_of("x")) << name;
  }
}

TEST(AssetTable, ATableWithoutBucketsFindsNothing) {
  // With no displacements, the modulo that chooses a bucket would divide by zero, so find() has to
  // answer before it gets there.
  const bundle::AssetTable empty{};
  EXPECT_EQ(empty.find("/index.html"), nullptr);
  EXPECT_EQ(empty.find(""), nullptr);
  EXPECT_FALSE(empty.get("/index.html"));
  const MemoryTable built_empty(built({}));
  EXPECT_EQ(built_empty.table().find("/index.html"), nullptr);
}

TEST(AssetTable, ScriptFilesGetPolicyHashSourcesInPathOrder) {
  // /b.js is listed before /a.js, but the hashes follow the paths. Four files give two hashes: the
  // script inside /page.html and the file /a.json add none.
  const MemoryTable memory(built({
      {"/b.js", bytes_of("abc")},
      {"/page.html", bytes_of("<script>abc</script>")},
      {"/a.js", {}},
      {"/a.json", bytes_of("{}")},
  }));
  const std::vector<std::string_view> expected = {
      "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
      "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='",
  };
  const auto& hashes = memory.table().script_hashes;
  EXPECT_EQ(std::vector<std::string_view>(hashes.begin(), hashes.end()), expected);
}

}  // namespace
