// Cost of the asset table on the request path: the look-up alone, and a whole answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bundle/asset_table.h"
#include "shell/asset_protocol.h"

namespace {

std::vector<std::string> table_paths() {
  std::vector<std::string> paths;
  for (const auto& e : bundle::embedded_assets().entries)
    paths.emplace_back(e.path);
  return paths;
}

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
    bytes += response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(serve_largest_page);

}  // namespace

BENCHMARK_MAIN();
