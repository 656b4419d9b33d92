/*
 * Exercises the icon code from both ends: hand-made bitmaps and containers with known bytes, and
 * the product's own icon file. The first tests convert raw BGRA pixels plus a mask into RGBA. The
 * group tests then parse the container and pick an entry by size. The load tests run the whole way
 * from file bytes and a metric to finished pixels, and end with broken inputs that must give no
 * icon. Parsed entries point into the bytes they were parsed from, so those bytes have to outlive
 * them.
 */
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/icon.h"
#include "shell/icon_group.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces build the end-of-stream iterator. A path that cannot be opened gives empty
  // Bytes, not an exception.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes product_icon() {
  return read_file(std::string(PELVAN_SOURCE_DIR) + "/icons/icon.ico");
}

// Low byte first, as .ico fields are stored: 0x0102 becomes 02 01. Bits above the lowest 16 are
// dropped.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so the four bytes come out little-endian: 22 becomes 16 00 00 00 in hex.
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The edge is written as both width and height and is not checked against the image bytes, so an
// entry may describe a picture its bytes do not hold.
struct FakeEntry {
  std::uint8_t edge;
  Bytes image;
};

// An .ico container around arbitrary image bytes.
Bytes make_ico(const std::vector<FakeEntry>& entries) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  // Image data starts after the 6-byte header and one 16-byte directory record per entry: at 22
  // for one entry, at 38 for two.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const FakeEntry& e : entries) {
    out.insert(out.end(), {e.edge, e.edge, 0, 0});
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(e.image.size()));
    put32(out, offset);
    // Images are laid end to end, so this sum must follow the same order as the copying loop
    // below.
    offset += static_cast<std::uint32_t>(e.image.size());
  }
  for (const FakeEntry& e : entries)
    out.insert(out.end(), e.image.begin(), e.image.end());
  return out;
}

std::uint8_t alpha_at(const shell::Icon& icon, std::uint32_t x, std::uint32_t y) {
  // Widening y first keeps the product out of 32-bit arithmetic. Each pixel takes four bytes and
  // alpha is the last of them.
  return icon.rgba[(std::size_t{y} * icon.width + x) * 4 + 3];
}

// The first byte of each four-byte mask pixel decides: 0 gives alpha 255, anything else gives 0.
// Pixel 2 with mask 0, 9, 9, 9 is therefore opaque, while pixel 3 with 1, 0, 0, 0 is clear.
TEST(IconConversion, AllClearAlphaTakesTheMaskAndSwapsRedAndBlue) {
  // Four BGRA pixels without alpha; the mask marks pixels 0 and 2 as part of the icon.
  shell::IconBitmaps bitmaps{2,
                             2,
                             {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
                             {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 9, 9, 9, 1, 0, 0, 0}};
  const shell::Icon icon = shell::icon_from_bitmaps(bitmaps);
  EXPECT_EQ(icon.width, 2u);
  EXPECT_EQ(icon.height, 2u);
  EXPECT_EQ(icon.rgba, (Bytes{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255, 12, 11, 10, 0}));
}

// The all-zero mask would make both pixels opaque if it were used. The single alpha of 1 switches
// it off for the whole image, so pixel 0 stays at 0.
TEST(IconConversion, OneNonZeroAlphaKeepsItsOwnAlphaEverywhere) {
  shell::IconBitmaps bitmaps{2, 1, {1, 2, 3, 0, 4, 5, 6, 1}, {0, 0, 0, 0, 0, 0, 0, 0}};
  const shell::Icon icon = shell::icon_from_bitmaps(bitmaps);
  EXPECT_EQ(icon.rgba, (Bytes{3, 2, 1, 0, 6, 5, 4, 1}));
}

// Four mask bytes cover pixel 0 alone. Pixels 1 and 2 have no mask and keep their alpha of 0.
TEST(IconConversion, AShortMaskOnlyCoversThePixelsBothHold) {
  shell::IconBitmaps bitmaps{3, 1, {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0}, {0, 0, 0, 0}};
  const shell::Icon icon = shell::icon_from_bitmaps(bitmaps);
  EXPECT_EQ(icon.rgba, (Bytes{1, 1, 1, 255, 2, 2, 2, 0, 3, 3, 3, 0}));
}

TEST(IconSize, MetricOfZeroOrLessStandsFor32) {
  EXPECT_EQ(shell::icon_edge(0), 32u);
  EXPECT_EQ(shell::icon_edge(-7), 32u);
  EXPECT_EQ(shell::icon_edge(48), 48u);
  EXPECT_EQ(shell::icon_edge(shell::large_icon_metric()), 32u);
}

TEST(IconGroup, ProductIconHoldsSixPngImages) {
  const Bytes ico = product_icon();
  const auto entries = shell::parse_icon_group(ico);
  ASSERT_TRUE(entries);
  std::vector<std::uint32_t> edges;
  for (const auto& e : *entries) {
    EXPECT_EQ(e.width, e.height);
    EXPECT_EQ(e.bit_count, 32);
    // Fatal on failure, because the next check indexes into the image.
    ASSERT_GE(e.image.size(), 8u);
    EXPECT_EQ(e.image[1], 'P');  // PNG signature
    edges.push_back(e.width);
  }
  EXPECT_EQ(edges, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 256}));
}

TEST(IconGroup, ChoosesExactThenSmallestLargerThenLargest) {
  const Bytes ico = product_icon();
  const auto entries = shell::parse_icon_group(ico);
  ASSERT_TRUE(entries);
  // Between sizes the next larger image wins, so 20 takes 24 and 100 takes 256. Above the largest
  // there is only 256 left to take.
  const struct {
    std::uint32_t requested, chosen;
  } cases[] = {{16, 16}, {32, 32}, {20, 24}, {40, 48}, {100, 256}, {300, 256}, {1, 16}};
  for (const auto& c : cases) {
    const shell::IconGroupEntry* e = shell::choose_icon_entry(*entries, c.requested);
    ASSERT_NE(e, nullptr) << c.requested;
    EXPECT_EQ(e->width, c.chosen) << "requested " << c.requested;
  }
}

TEST(IconLoad, ProductIconAtEachMetric) {
  const Bytes ico = product_icon();
  // The file has no 20 or 300 pixel image, so those two cases pass only if the chosen image is
  // scaled to the requested edge.
  const struct {
    int metric;
    std::uint32_t edge;
  } cases[] = {{0, 32}, {-1, 32}, {32, 32}, {48, 48}, {20, 20}, {300, 300}};
  for (const auto& c : cases) {
    const auto icon = shell::load_icon(ico, c.metric);
    ASSERT_TRUE(icon) << c.metric;
    EXPECT_EQ(icon->width, c.edge);
    EXPECT_EQ(icon->height, c.edge);
    EXPECT_EQ(icon->rgba.size(), std::size_t{c.edge} * c.edge * 4);
    // Rounded square: clear corners, opaque dark body.
    EXPECT_EQ(alpha_at(*icon, 0, 0), 0) << c.metric;
    // The sample point scales with the icon: (16, 5) at edge 32 and (150, 38) at edge 300.
    EXPECT_EQ(alpha_at(*icon, c.edge / 2, c.edge / 8 + 1), 255) << c.metric;
  }
}

TEST(IconLoad, PixelsArriveRedFirst) {
  const auto icon = shell::load_icon(product_icon(), 32);
  ASSERT_TRUE(icon);
  // The middle of the lilac waveform (#B48AF7 and kin): far more blue than red.
  const std::size_t at = (std::size_t{16} * 32 + 17) * 4;
  // The bytes are promoted to int before the addition, so a red value near 255 cannot wrap round.
  EXPECT_GT(icon->rgba[at + 2], icon->rgba[at] + 40);
  EXPECT_EQ(icon->rgba[at + 3], 255);
}

TEST(IconLoad, MissingOrBrokenGroupGivesNoIcon) {
  const Bytes real = product_icon();
  // Forty bytes hold the header, two whole directory records and 2 bytes of a third, while the
  // header still announces six.
  const Bytes truncated(real.begin(), real.begin() + 40);
  Bytes cursor_group = real;
  // Byte 2 is the low byte of the container's type field, where 1 means icon and 2 means cursor.
  cursor_group[2] = 2;
  Bytes cut_image = make_ico({{32, Bytes(64, 0x89)}});
  // The record still claims 64 bytes from offset 22, ending at 86, but the file now ends at 85.
  cut_image.resize(cut_image.size() - 1);
  Bytes damaged_png(real.begin(), real.end());
  const auto entries = shell::parse_icon_group(real);
  ASSERT_TRUE(entries);
  // Spoil the 32-pixel image's data behind its header: the decoder must refuse it.
  const std::size_t at = static_cast<std::size_t>((*entries)[2].image.data() - real.data());
  // The PNG signature and header chunk take 33 bytes, so starting at 40 leaves the dimensions
  // readable and the failure has to come from decoding.
  for (std::size_t i = 40; i < (*entries)[2].image.size(); ++i)
    damaged_png[at + i] ^= 0x5A;
  const Bytes png_header_only{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  const struct {
    const char* name;
    Bytes ico;
  } cases[] = {
      {"empty", {}},
      {"no images", {0, 0, 1, 0, 0, 0}},
      {"truncated directory", truncated},
      {"cursor group", cursor_group},
      {"image past the end", cut_image},
      {"damaged png", damaged_png},
      {"png header only", make_ico({{32, png_header_only}})},
      {"bitmap image", make_ico({{32, Bytes(40 + 32 * 32 * 4, 0)}})},
      {"garbage", make_ico({{32, Bytes(300, 0xAB)}})},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(shell::load_icon(c.ico, 32)) << c.name;
}

}  // namespace
