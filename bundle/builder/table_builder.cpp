/*
 * Turns files held in memory into the asset table. The paths are placed in slots first, then each
 * distinct content is compressed once, the entries are laid out in slot order and the scripts are
 * hashed in path order; a failed placement or compression returns an error text. A finished table
 * can be written out as source or wrapped in views for look-ups in memory.
 */
#include "bundle/table_builder.h"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <map>

#include "bundle/placement.h"
#include "pelvan/handle.h"

namespace bundle {
namespace {

constexpr int BROTLI_WINDOW = 22;

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_script(const std::string& path) {
  return path.ends_with(".js");
}

}  // namespace

std::optional<std::vector<std::uint8_t>> compress(const std::vector<std::uint8_t>& content) {
  // Allocates for the worst case; the encoder then sets `size` to the length it really wrote, and
  // the rest is cut off.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             content.data(), &size, out.data())) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::string script_hash_source(const std::vector<std::uint8_t>& content) {
  pelvan::Handle<GChecksum, g_checksum_free> sum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(sum.get(), content.data(), static_cast<gssize>(content.size()));
  std::uint8_t digest[32];
  // Goes in as the room available and comes back as the bytes written, 32 for SHA-256.
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(sum.get(), digest, &digest_size);
  pelvan::Handle<gchar, g_free> text(g_base64_encode(digest, digest_size));
  return "'sha256-" + std::string(text.get()) + "'";
}

std::expected<BuiltTable, std::string> build_table(const std::vector<SourceFile>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const auto& f : files)
    paths.push_back(f.path);
  auto index = build_index(paths);
  if (!index)
    return std::unexpected(index.error());

  BuiltTable table;
  table.key = index->key;
  table.displacements = std::move(index->placement.displacements);

  // Identical contents compress to one shared stream.
  std::map<std::string_view, std::size_t> stream_of;
  std::vector<std::size_t> file_stream(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Offers the index the next stream would get; a content seen before keeps its old one.
    // Contents A, B, A give the stream indices 0, 1, 0. The map's keys are views into `files`,
    // which outlives it.
    auto [it, fresh] = stream_of.try_emplace(as_text(files[i].content), table.streams.size());
    if (fresh) {
      auto stream = compress(files[i].content);
      if (!stream)
        return std::unexpected("cannot compress " + paths[i]);
      table.streams.push_back(std::move(*stream));
    }
    file_stream[i] = it->second;
  }
  // The order matters: entries[s] must be the path that hashes to slot s, or find would compare
  // against the wrong entry.
  for (std::size_t file : index->placement.slots)
    table.entries.push_back({paths[file], file_stream[file]});

  std::vector<std::size_t> by_path(files.size());
  for (std::size_t i = 0; i < by_path.size(); ++i)
    by_path[i] = i;
  // Sorts indices and leaves `files` alone, because slots and file_stream refer to files by
  // position.
  std::sort(by_path.begin(), by_path.end(),
            [&](std::size_t x, std::size_t y) { return paths[x] < paths[y]; });
  for (std::size_t i : by_path) {
    if (is_script(paths[i]))
      table.script_hashes.push_back(script_hash_source(files[i].content));
  }
  return table;
}

// The views are taken from the member built_, not from the parameter, whose contents have been
// moved out. built_, entries_ and hashes_ must stay unchanged afterwards, as table_ points into
// them.
MemoryTable::MemoryTable(BuiltTable built) : built_(std::move(built)) {
  for (const auto& e : built_.entries)
    entries_.push_back({e.path, built_.streams[e.stream]});
  for (const auto& h : built_.script_hashes)
    hashes_.push_back(h);
  table_ = AssetTable{built_.key, built_.displacements, entries_, hashes_};
}

}  // namespace bundle
