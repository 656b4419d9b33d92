/*
 * Checks how the shell picks a content type for an asset and how it handles broken UTF-8. For the
 * type, an .svg path decides first, then a signature in the bytes, then the extension. The UTF-8
 * tests cover three functions: two that replace what is broken, one of them also replacing NULs,
 * and a decoder that takes one code point from the front of a text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/asset_protocol.h"
#include "shell/utf8.h"

namespace {

using namespace std::string_literals;

// Passes the length along with the pointer, so NULs inside the sample count as content.
std::string type_of(const std::string& bytes, std::string_view path) {
  return shell::content_type_for(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, path);
}

TEST(ContentType, SignatureDecidesBeforeTheExtension) {
  struct Case {
    std::string bytes;
    std::string path;
    std::string type;
  };
  // Paths are chosen to disagree with the bytes or to have no extension, so a right answer must
  // come from the signature. The s suffix is needed wherever a sample holds a NUL, as a plain
  // literal would end there. RIFF alone decides nothing: the word at offset 8 makes it WEBP or
  // WAVE. HTML tags match in either case, after leading white space.
  const std::vector<Case> cases = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "logo.txt", "image/png"},
      {"GIF89a..", "a.js", "image/gif"},
      {"GIF87a..", "a", "image/gif"},
      {"\xFF\xD8\xFF\xE0", "a", "image/jpeg"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "a", "image/webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "a", "audio/wav"},
      {"\0\0\1\0\1\0"s, "a", "image/vnd.microsoft.icon"},
      {"BM\x36\0\0\0"s, "a", "image/bmp"},
      {"%PDF-1.7", "a", "application/pdf"},
      {"PK\x03\x04\x14\0"s, "a", "application/zip"},
      {"\x1F\x8B\x08\0"s, "a", "application/gzip"},
      {"OggS\0\x02"s, "a", "audio/ogg"},
      {"ID3\x04\0"s, "a", "audio/mpeg"},
      {"\xFF\xFB\x90\x44"s, "a", "audio/mpeg"},
      {"\0\0\0\x18"
       "ftypmp42"s,
       "a", "video/mp4"},
      {"wOFF\0\1\0\0"s, "a", "font/woff"},
      {"wOF2\0\1\0\0"s, "a", "font/woff2"},
      {"\0\1\0\0\0\x10"s, "a", "font/ttf"},
      {"OTTO\0\x10"s, "a", "font/otf"},
      {"<!doctype html><title>x", "a.json", "text/html"},
      {"<!DOCTYPE HTML>", "a.js", "text/html"},
      {" \t\r\n<HtMl lang=de>", "a.css", "text/html"},
      {"<head>", "a.txt", "text/html"},
      {"<script>x</script>", "a.txt", "text/html"},
      {"<BODY>", "a.txt", "text/html"},
      {"<!-- note -->", "a.txt", "text/html"},
      {"<p>text", "a.txt", "text/html"},
      {"<base href=x>", "a.txt", "text/plain"},  // a tag name must end at " " or ">"
      {"<html", "a.txt", "text/plain"},          // nothing after the tag name
      {"RIFF\x10\0\0\0XXXX"s, "a.bin", "application/octet-stream"},
      {"WEBP....", "a.css", "text/css"},  // the form, not just the word
  };
  for (const auto& c : cases)
    EXPECT_EQ(type_of(c.bytes, c.path), c.type) << c.path << " " << c.bytes;
}

TEST(ContentType, SvgPathsAreNeverSniffed) {
  // Either sample would be recognised by its first bytes under another name.
  EXPECT_EQ(type_of("<html><svg/></html>", "icons/a.svg"), "image/svg+xml");
  EXPECT_EQ(type_of("\x89PNG\r\n\x1A\n", "a.svg"), "image/svg+xml");
}

TEST(ContentType, ExtensionTableForUnrecognisedBytes) {
  // Unknown or missing extensions fall back to text/html, not to a binary type. Only what follows
  // the last dot of the file name counts: "a.tar.gz" is looked up as gz, and the dot in
  // "dir.d/file" is ignored.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"assets/a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.txt", "text/plain"},
      {"pelvan-sfx/manifest.webmanifest", "text/html"},
      {"README", "text/html"},
      {"a.tar.gz", "text/html"},
      {"dir.d/file", "text/html"},
      {"a.", "text/html"},
  };
  for (const auto& [path, type] : cases)
    EXPECT_EQ(type_of("plain words", path), type) << path;
  EXPECT_EQ(type_of("", "a.json"), "application/json");
}

TEST(Utf8Lossy, ReplacesEachBrokenSequenceOnce) {
  // A sequence that starts well and is cut short gives one replacement, so E2 82 becomes a single
  // U+FFFD. Bytes that cannot belong together are replaced one by one: after ED, A0 is not
  // allowed, so ED A0 80 gives three. Some literals are split because a hex escape would swallow a
  // following "e" or "A".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"gr\xC3\xB6\xC3\x9F"
       "e",
       "größe"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\0b"s, "a\0b"s},
      {"\xFF", "\uFFFD"},
      {"\xE2\x82", "\uFFFD"},  // cut short at the end
      {"\xE2\x82"
       "A",
       "\uFFFD"
       "A"},                                             // cut short by a new character
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\x80", "\uFFFD\uFFFD"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(shell::utf8_lossy(in), out) << in;
}

TEST(Utf8LossyWithoutNul, ReplacesBrokenSequencesAndEachNul) {
  // A NUL is kept by utf8_lossy() but replaced here, so E2 82 00 gives two marks, one for the cut
  // sequence and one for the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x9C\x93",
       "Grüße ✓"},
      {"a\0b"s, "a\uFFFDb"},
      {"\0\0"s, "\uFFFD\uFFFD"},
      {"https://localhost/\xFF\xFE: connection failed",
       "https://localhost/\uFFFD\uFFFD: connection failed"},
      {"\xE2\x82\0x"s, "\uFFFD\uFFFDx"},  // a NUL cuts a sequence short like any ASCII byte
      {"ok\xC3", "ok\uFFFD"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(shell::utf8_lossy_without_nul(in), out) << in;
}

TEST(Utf8Decode, TakesOnlyWellFormedSequences) {
  struct Case {
    std::string in;
    char32_t value;  // 0: no code point
    // Bytes taken from the front, so C2 A0 followed by x gives 2. A length of 0 marks input that
    // must give no result.
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"A", U'A', 1},
      {"\xC2\xA0x", 0xA0, 2},
      {"\xE3\x80\x80", 0x3000, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"", 0, 0},
      {"\xC0\xA0", 0, 0},  // overlong space
      {"\xED\xA0\x80", 0, 0},
      {"\xE3\x80", 0, 0},
      {"\x80", 0, 0},
  };
  for (const auto& c : cases) {
    const auto decoded = shell::decode_utf8(c.in);
    if (c.length == 0) {
      EXPECT_FALSE(decoded) << c.in;
      continue;
    }
    ASSERT_TRUE(decoded) << c.in;
    EXPECT_EQ(decoded->value, c.value) << c.in;
    EXPECT_EQ(decoded->length, c.length) << c.in;
  }
}

}  // namespace
