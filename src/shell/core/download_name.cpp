#include "shell/download_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/utf8.h"

namespace shell {
namespace {

constexpr unsigned MAX_NUMBER = 99999;
constexpr std::size_t MAX_EXTENSION = 16;

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Marks that reorder the text around them: a name could read as another one.
bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_unsafe(char32_t c) {
  return is_control(c) || is_bidi_control(c) || c == '/' || c == '\\';
}

std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// `text` (valid UTF-8) with every unsafe character replaced by "_".
std::string defuse(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = std::min(sequence_length(lead), text.size() - at);
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
      c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    if (is_unsafe(c))
      out += '_';
    else
      out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

bool is_trimmed(char c) {
  return c == '.' || c == ' ' || c == '\t';
}

// Where the extension starts (at its dot), or npos; a leading dot starts no extension.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 || dot == std::string_view::npos ? std::string_view::npos : dot;
}

// Cuts `s` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view s, std::size_t limit) {
  if (s.size() <= limit)
    return s;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
    --end;
  return s.substr(0, end);
}

std::string_view without_trailing_dots_and_blanks(std::string_view name) {
  while (!name.empty() && is_trimmed(name.back()))
    name.remove_suffix(1);
  return name;
}

std::string shorten(const std::string& name) {
  if (name.size() <= MAX_DOWNLOAD_NAME)
    return name;
  const std::size_t dot = extension_start(name);
  const std::string_view ext = dot != std::string::npos && name.size() - dot <= MAX_EXTENSION
                                   ? std::string_view(name).substr(dot)
                                   : std::string_view();
  const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
  const std::string_view cut = cut_utf8(stem, MAX_DOWNLOAD_NAME - ext.size());
  // The cut may land on a dot or a blank; an extension, kept whole, never ends in one.
  return std::string(ext.empty() ? without_trailing_dots_and_blanks(cut) : cut) + std::string(ext);
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::string name = defuse(utf8_lossy(suggested));
  const std::size_t first = name.find_first_not_of(". \t");
  if (first == std::string::npos)
    return "download";
  std::size_t last = name.size();
  while (is_trimmed(name[last - 1]))
    --last;
  return shorten(name.substr(first, last - first));
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0)
    return std::string(name);
  const std::size_t dot = extension_start(name);
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
}

Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& dir,
                                                    std::string_view name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec)
    return fail(ErrorKind::failed, "cannot create " + dir.string() + ": " + ec.message());
  for (unsigned n = 0; n <= MAX_NUMBER; ++n) {
    std::filesystem::path path = dir / numbered_name(name, n);
    // O_EXCL: an existing file or link under this name is a clash, never a target.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST)
      return fail(ErrorKind::failed,
                  "cannot create " + path.string() + ": " + std::strerror(errno));
  }
  return fail(ErrorKind::failed,
              "no free file name for " + std::string(name) + " in " + dir.string());
}

}  // namespace shell
