// Content type of an answer: the file's signature first, then the request path's extension.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "shell/asset_protocol.h"

namespace shell {
namespace {

using Bytes = std::span<const std::uint8_t>;

// An empty magic always matches at offset 0, which lets signatures without a container pass the
// first test in matches().
bool has_at(Bytes bytes, std::size_t at, std::string_view magic) {
  if (bytes.size() < at + magic.size())
    return false;
  // Magic bytes such as 0x89 are negative where char is signed, so without the cast they would
  // never equal the file's unsigned bytes.
  return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

struct Signature {
  std::string_view type;
  std::string_view magic;
  std::size_t at = 0;
  std::string_view container = {};  // must also stand at the start, e.g. "RIFF"
};

using namespace std::string_view_literals;

// The first match wins. The sv suffix keeps embedded NUL bytes: "\x00\x00\x01\x00"sv is four bytes
// long, whereas a view made from the plain literal would end at the first NUL, be empty and match
// every file. RIFF files share their first four bytes, so the tag at offset 8 tells them apart.
constexpr std::array SIGNATURES{
    Signature{"image/png"sv, "\x89PNG\r\n\x1A\n"sv},
    Signature{"image/gif"sv, "GIF87a"sv},
    Signature{"image/gif"sv, "GIF89a"sv},
    Signature{"image/jpeg"sv, "\xFF\xD8\xFF"sv},
    Signature{"image/webp"sv, "WEBP"sv, 8, "RIFF"sv},
    Signature{"audio/wav"sv, "WAVE"sv, 8, "RIFF"sv},
    Signature{"video/x-msvideo"sv, "AVI "sv, 8, "RIFF"sv},
    Signature{"image/vnd.microsoft.icon"sv, "\x00\x00\x01\x00"sv},
    Signature{"image/bmp"sv, "BM"sv},
    Signature{"application/pdf"sv, "%PDF-"sv},
    Signature{"application/zip"sv, "PK\x03\x04"sv},
    Signature{"application/gzip"sv, "\x1F\x8B\x08"sv},
    Signature{"audio/ogg"sv, "OggS"sv},
    Signature{"audio/flac"sv, "fLaC"sv},
    Signature{"audio/mpeg"sv, "ID3"sv},
    Signature{"audio/mpeg"sv, "\xFF\xFB"sv},  // MPEG-1 layer III frame without a tag
    Signature{"audio/mpeg"sv, "\xFF\xF3"sv},
    Signature{"audio/mpeg"sv, "\xFF\xF2"sv},
    Signature{"video/mp4"sv, "ftyp"sv, 4},
    Signature{"video/webm"sv, "\x1A\x45\xDF\xA3"sv},
    Signature{"font/woff"sv, "wOFF"sv},
    Signature{"font/woff2"sv, "wOF2"sv},
    Signature{"font/ttf"sv, "\x00\x01\x00\x00"sv},
    Signature{"font/otf"sv, "OTTO"sv},
};

bool matches(Bytes bytes, const Signature& s) {
  return has_at(bytes, 0, s.container) && has_at(bytes, s.at, s.magic);
}

// Keep these in lower case: is_html lowers only the file's bytes before comparing.
constexpr std::array HTML_TAGS{
    "<!doctype html"sv,
    "<html"sv,
    "<head"sv,
    "<script"sv,
    "<iframe"sv,
    "<h1"sv,
    "<div"sv,
    "<font"sv,
    "<table"sv,
    "<a"sv,
    "<style"sv,
    "<title"sv,
    "<b"sv,
    "<body"sv,
    "<br"sv,
    "<p"sv,
    "<!--"sv,
};

// Skips leading blanks, then looks for a known tag in any letter case. For "  <HTML>" the scan
// starts at 2, "<html" covers bytes 2 to 6, and the ">" at 7 ends the tag.
bool is_html(Bytes bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && std::string_view(" \t\n\r\f").find(static_cast<char>(bytes[at])) !=
                                  std::string_view::npos) {
    ++at;
  }
  return std::any_of(HTML_TAGS.begin(), HTML_TAGS.end(), [&](std::string_view tag) {
    // "<=" rather than "<", because the byte after the tag is read as well.
    if (bytes.size() <= at + tag.size())
      return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
      if (std::tolower(bytes[at + i]) != tag[i])
        return false;
    }
    const std::uint8_t after = bytes[at + tag.size()];
    return after == ' ' || after == '>';  // "<b" must not match "<base" or "<button"
  });
}

// Binary signatures go before the HTML test; nullopt leaves the decision to the extension.
std::optional<std::string_view> sniffed_type(Bytes bytes) {
  for (const Signature& s : SIGNATURES) {
    if (matches(bytes, s))
      return s.type;
  }
  if (is_html(bytes))
    return "text/html";
  return std::nullopt;
}

struct Extension {
  std::string_view ext;
  std::string_view type;
};

constexpr std::array EXTENSIONS{
    Extension{"css", "text/css"},
    Extension{"less", "text/css"},
    Extension{"sass", "text/css"},
    Extension{"styl", "text/css"},
    Extension{"csv", "text/csv"},
    Extension{"html", "text/html"},
    Extension{"ico", "image/vnd.microsoft.icon"},
    Extension{"js", "text/javascript"},
    Extension{"mjs", "text/javascript"},
    Extension{"json", "application/json"},
    Extension{"jsonld", "application/ld+json"},
    Extension{"mp4", "video/mp4"},
    Extension{"bin", "application/octet-stream"},
    Extension{"rtf", "application/rtf"},
    Extension{"svg", "image/svg+xml"},
    Extension{"txt", "text/plain"},
};

// The last dot counts, so "app.min.js" is looked up as "js". A path without a dot, such as
// "about", and an ending not in the table both give text/html. The comparison is case-sensitive.
std::string_view type_by_extension(std::string_view request_path) {
  const auto dot = request_path.rfind('.');
  if (dot == std::string_view::npos)
    return "text/html";
  const std::string_view ext = request_path.substr(dot + 1);
  for (const Extension& e : EXTENSIONS) {
    if (e.ext == ext)
      return e.type;
  }
  return "text/html";
}

}  // namespace

std::string content_type_for(std::span<const std::uint8_t> bytes, std::string_view request_path) {
  // SVG is text that may open with a comment, and "<!-- " would be sniffed as text/html, so here
  // the extension decides alone.
  if (!request_path.ends_with(".svg")) {
    // Content beats the name: PNG bytes requested as "a.txt" are answered as image/png.
    if (auto sniffed = sniffed_type(bytes))
      return std::string(*sniffed);
  }
  return std::string(type_by_extension(request_path));
}

}  // namespace shell
