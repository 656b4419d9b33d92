// The name a page suggests for a download becomes a file name in the user's folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <glib.h>

#include "contract.h"
#include "shell/download_name.h"

namespace {

// C0 and C1 controls, DEL, and the marks that reorder how a name is shown.
bool is_control_or_bidi(gunichar c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_edge_trimmed(char c) {
  return c == '.' || c == ' ' || c == '\t';
}

void check_name(const std::string& name) {
  using fuzz::contract;
  if (!contract(!name.empty(), "a name is never empty"))
    return;
  contract(name != "." && name != "..", "a name is never . or ..");
  contract(name.size() <= shell::MAX_DOWNLOAD_NAME, "a name fits the length limit");
  contract(name.find_first_of("/\\") == std::string::npos, "a name holds no path separator");
  contract(!is_edge_trimmed(name.front()), "a name starts with no dot or blank");
  contract(!is_edge_trimmed(name.back()), "a name ends in no dot or blank");
  // GLib's check refuses NUL as well, which a name must not hold either.
  contract(g_utf8_validate_len(name.data(), name.size(), nullptr), "a name is valid UTF-8");
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p))
    contract(!is_control_or_bidi(g_utf8_get_char(p)), "a name holds no control character");
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = shell::safe_download_name(suggested);
  check_name(name);
  fuzz::contract(shell::safe_download_name(name) == name, "a safe name stays as it is");
  // A clash numbers the name; the numbered form must still be a plain file name.
  const std::string numbered = shell::numbered_name(name, 99999);
  fuzz::contract(numbered.size() <= 255, "a numbered name fits a file name");
  fuzz::contract(numbered.find_first_of("/\\") == std::string::npos,
                 "a numbered name holds no path separator");
  return 0;
}
