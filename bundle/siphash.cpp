/*
 * Computes the 128-bit SipHash-1-3 of a byte string, with one round per eight-byte block and three
 * per output word. siphash13_128 seeds the state from both keys, absorbs the whole blocks and then
 * the tail, and finishes twice on the same state, so the second word depends on the first finish
 * having run.
 */
#include <bit>

#include "bundle/asset_table.h"

namespace bundle {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }

  std::uint64_t finish_word(std::uint64_t marker) noexcept {
    v2 ^= marker;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Byte order fixed to little-endian so tables built on one host hash alike on any other.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) noexcept {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i)
    word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

}  // namespace

std::array<std::uint64_t, 2> siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                           std::span<const std::uint8_t> data) noexcept {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee,
             k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = data.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8)
    s.compress(load_le(data.data() + i, 8));
  // The tail holds at most 7 bytes, which leaves the top byte free for the length modulo 256: 10
  // input bytes leave 2 at the low end and put 0x0a on top. This block is absorbed even when the
  // tail is empty.
  s.compress(load_le(data.data() + whole, data.size() - whole) |
             (std::uint64_t{data.size() & 0xff} << 56));
  const std::uint64_t word0 = s.finish_word(0xee);
  s.v1 ^= 0xdd;
  const std::uint64_t word1 = s.finish_word(0);
  return {word0, word1};
}

}  // namespace bundle
