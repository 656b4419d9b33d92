/*
 * Finds an embedded file by its path and unpacks it. The path's hash selects a displacement by
 * bucket, and the two together give the single slot where the path could be; the stream stored
 * there is then decompressed into a new vector. Nothing is cached, so each get pays for the whole
 * decompression.
 */
#include "bundle/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

#include "bundle/placement.h"
#include "pelvan/handle.h"

namespace bundle {
namespace {

using Decoder = pelvan::Handle<BrotliDecoderState, BrotliDecoderDestroyInstance>;

// One complete stream and nothing after it; anything else is a damaged file.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder)
    return std::nullopt;
  // At least one byte, because doubling an empty buffer would never make it grow.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size(), 1));
  std::size_t written = 0;
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    std::uint8_t* next_out = out.data() + written;
    std::size_t avail_out = out.size() - written;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                      &avail_out, &next_out, nullptr);
    // Counted from the start of the buffer, since resizing may move it and the output pointer is
    // worked out again each round.
    written = out.size() - avail_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0)
          return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view path) const noexcept {
  if (displacements.empty() || entries.empty())
    return nullptr;
  const PathHash h = path_hash(key, path);
  const Displacement& d = displacements[h.bucket % displacements.size()];
  const AssetEntry& entry = entries[slot_of(h, d, static_cast<std::uint32_t>(entries.size()))];
  // Unknown paths land on a slot too, so only this comparison tells a hit from a miss.
  return entry.path == path ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (!entry)
    return std::nullopt;
  return decompress(entry->data);
}

}  // namespace bundle
