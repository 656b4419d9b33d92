// Cost of the asset table on the request path: the look-up alone, and a whole answer.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bundle/asset_table.h"
#include "bundle/table_builder.h"
#include "shell/asset_protocol.h"

namespace {

// Copies the paths in slot order, so the look-up loops below step through the table slot by slot.
std::vector<std::string> table_paths() {
  std::vector<std::string> paths;
  for (const auto& e : bundle::embedded_assets().entries)
    paths.emplace_back(e.path);
  return paths;
}

// The paths are copied before the loop, so the timed part is find and the step to the next index.
void find_hit(benchmark::State& state) {
  const auto& table = bundle::embedded_assets();
  const auto paths = table_paths();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(paths[i]));
    i = (i + 1) % paths.size();
  }
}
BENCHMARK(find_hit);

// A path with "x" appended still hashes to some slot, so a miss goes through the same steps as a
// hit up to the final comparison.
void find_miss(benchmark::State& state) {
  const auto& table = bundle::embedded_assets();
  std::vector<std::string> paths;
  for (const auto& p : table_paths())
    paths.push_back(p + "x");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(paths[i]));
    i = (i + 1) % paths.size();
  }
}
BENCHMARK(find_miss);

// The table records only compressed sizes, so finding the largest page means decompressing every
// file; callers do this outside their timed loop. Of equally large pages the first in slot order
// wins, and without any ".html" file the result is empty.
std::string largest_page() {
  std::string largest;
  std::size_t largest_size = 0;
  for (const auto& path : table_paths()) {
    const auto bytes = bundle::embedded_assets().get(path);
    if (path.ends_with(".html") && bytes && bytes->size() > largest_size) {
      largest = path;
      largest_size = bytes->size();
    }
  }
  return largest;
}

void serve_largest_page(benchmark::State& state) {
  const std::string url = std::string(shell::APP_ORIGIN) + largest_page();
  state.SetLabel(url);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto response = shell::serve_asset(bundle::embedded_assets(), url);
    // Adds up what serve_asset really returned, so the reported throughput follows the body and
    // not an assumed size.
    bytes += response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(serve_largest_page);

// Page-like text of `size` bytes: words from a small vocabulary in a fixed pseudo-random order,
// so that brotli finds about the redundancy of real markup and script.
std::vector<std::uint8_t> page_text(std::size_t size) {
  // One word holds a non-ASCII letter, so the text has multi-byte UTF-8 sequences for the HTML
  // text check to deal with.
  static const char* const WORDS[] = {"<div class=\"item\">",
                                      "</div>",
                                      "const ",
                                      "function ",
                                      "return ",
                                      "document.",
                                      "querySelector",
                                      "(",
                                      ")",
                                      "{",
                                      "}",
                                      ";\n",
                                      "  ",
                                      "value",
                                      "sound",
                                      "Länge",
                                      "=>",
                                      "0.5",
                                      "await ",
                                      "fetch",
                                      "'audio/wav'",
                                      "if (",
                                      "else ",
                                      "\n"};
  std::vector<std::uint8_t> out;
  // The last word can run past `size` by at most 17 bytes, since the longest has 18; the spare 32
  // therefore rule out a reallocation.
  out.reserve(size + 32);
  std::uint32_t seed = 12345;
  while (out.size() < size) {
    // A linear congruential step that relies on unsigned 32-bit wrap-around. The first seed
    // becomes 3554416254; shifted right by 16 that is 54236, and modulo the 24 words it picks
    // index 20, "'audio/wav'". The upper bits are used because the low bits of such a generator
    // repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    const std::string_view word = WORDS[(seed >> 16) % std::size(WORDS)];
    out.insert(out.end(), word.begin(), word.end());
  }
  out.resize(size);
  return out;
}

// One table per file size and extension, compressed once and kept for all repetitions.
const bundle::AssetTable& sized_table(std::size_t size, const std::string& path) {
  // The map holds pointers because a MemoryTable can be neither copied nor moved. Being static, it
  // also keeps the returned reference valid for the rest of the run.
  static std::map<std::pair<std::size_t, std::string>, std::unique_ptr<bundle::MemoryTable>> tables;
  auto& slot = tables[{size, path}];
  // The library may call a benchmark function several times for one size, and compressing 10 MB at
  // the highest quality on each call would take far longer than the measurement.
  if (!slot) {
    auto built = bundle::build_table({bundle::SourceFile{path, page_text(size)}});
    slot = std::make_unique<bundle::MemoryTable>(std::move(*built));
  }
  return slot->table();
}

// Serving time against file size: HTML goes through the text check, script does not.
void serve_by_size(benchmark::State& state, const std::string& path) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto& table = sized_table(size, path);
  const std::string url = std::string(shell::APP_ORIGIN) + path;
  for (auto _ : state) {
    const auto response = shell::serve_asset(table, url);
    benchmark::DoNotOptimize(response.body.data());
  }
  // Counts uncompressed bytes, so the rates of different sizes can be compared.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void file_sizes(benchmark::internal::Benchmark* b) {
  // Gives five sizes: 1000, 10 000, 100 000, 1 000 000 and 10 000 000 bytes.
  for (std::int64_t size = 1000; size <= 10'000'000; size *= 10)
    b->Arg(size);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(serve_by_size, html, std::string("/page.html"))->Apply(file_sizes);
BENCHMARK_CAPTURE(serve_by_size, js, std::string("/script.js"))->Apply(file_sizes);

}  // namespace

BENCHMARK_MAIN();
