// pelvan-bundle <dist-dir> <output.cpp>: compiles the web files into the asset table.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bundle/read_dist.h"
#include "bundle/table_builder.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "pelvan-bundle: %s\n", message.c_str());
  return 1;
}

// Written beside the target and renamed, so a failed run never leaves half a table.
bool write_atomically(const std::filesystem::path& target, const std::string& text) {
  const std::filesystem::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
      return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return fail("usage: pelvan-bundle <dist-dir> <output.cpp>");
  auto files = bundle::read_dist(argv[1]);
  if (!files)
    return fail(files.error());
  auto table = bundle::build_table(*files);
  if (!table)
    return fail(table.error());
  if (!write_atomically(argv[2], bundle::table_source(*table)))
    return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
