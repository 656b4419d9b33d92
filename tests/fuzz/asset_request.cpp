// A page asks the application's own origin for any address; the asset table answers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "bundle/asset_table.h"
#include "bundle/table_builder.h"
#include "contract.h"
#include "shell/asset_protocol.h"

namespace {

using fuzz::contract;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// A table without a start page, so that a miss is answered with the 500 text.
const bundle::AssetTable& table_without_start_page() {
  // The table handed out refers to this object, so it is a function static: built on the first
  // call and alive for every later one.
  static const bundle::MemoryTable memory = [] {
    auto built = bundle::build_table({
        {"/pelvan-sfx/index.html", bytes_of("<!DOCTYPE html><p>Generator</p>")},
        {"/assets/hf-zoomhud.js", bytes_of("(function(){})();")},
        {"/assets/broken.html", bytes_of("<p>caf\xE9 \xFF</p>")},
        {"/a/b", bytes_of("b")},
    });
    if (!built)
      std::abort();
    return bundle::MemoryTable(std::move(*built));
  }();
  return memory.table();
}

// UTF-8 in which NUL counts as a character like any other.
bool is_text(std::string_view bytes) {
  // GLib's length-based check refuses NUL, so the text is cut at each NUL and the pieces are
  // checked one by one: "a\0b" is checked as "a", then "b". Empty input counts as text.
  while (!bytes.empty()) {
    const std::size_t nul = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, nul);
    if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr))
      return false;
    // The last piece has no NUL after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    if (nul == std::string_view::npos)
      break;
    bytes.remove_prefix(nul + 1);
  }
  return true;
}

// The root "/" is the one path that may end in a slash. "/a/b" passes; "a/b", "/a/", "/a//b",
// "/a/./b", "/a/." and anything with a backslash fail.
bool is_table_path(std::string_view path) {
  return path.starts_with('/') && path.find('\\') == std::string_view::npos &&
         (path == "/" || (!path.ends_with('/') && path.find("//") == std::string_view::npos &&
                          path.find("/./") == std::string_view::npos && !path.ends_with("/.")));
}

void check_answer(const bundle::AssetTable& table, std::string_view url) {
  const std::string path = shell::request_path(url);
  contract(!path.empty(), "a request path is never empty");
  contract(is_text(path), "a request path is valid UTF-8");
  const auto candidates = shell::asset_candidates(path);
  // The size is tested first, so back() is never called on an empty list.
  contract(candidates.size() == 4 && candidates.back() == "/index.html",
           "four candidates, the start page last");
  for (const std::string& candidate : candidates)
    contract(is_table_path(candidate), "a candidate is a table path");

  const shell::AssetResponse response = shell::serve_asset(table, url);
  // Candidates are tried in order, and the first one the table holds must be the answer. The
  // return at the end of the loop body keeps later candidates, which may also exist, from being
  // compared.
  for (const std::string& candidate : candidates) {
    const bundle::AssetEntry* entry = table.find(candidate);
    if (!entry)
      continue;
    contract(entry->path == candidate, "a look-up finds the path it was given");
    const auto bytes = table.get(candidate);
    // When the run keeps going after a broken contract, contract() returns false instead of
    // aborting. Leaving here keeps the empty optional from being dereferenced below.
    if (!contract(bytes.has_value(), "a found entry decompresses"))
      return;
    contract(response.status == 200, "a found candidate is answered");
    contract(!response.content_type.empty(), "an answer has a content type");
    // HTML may differ from the stored bytes only when those are not valid UTF-8. For
    // /assets/broken.html, with its bytes E9 and FF, the body need only be valid text; for
    // /pelvan-sfx/index.html it must equal the file.
    if (response.content_type == "text/html") {
      const std::string_view body(reinterpret_cast<const char*>(response.body.data()),
                                  response.body.size());
      contract(is_text(body), "an HTML answer is valid text");
      const std::string_view file(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      contract(!is_text(file) || body == file, "valid HTML text is answered as it is");
    } else {
      contract(response.body == *bytes, "the first candidate found is answered");
    }
    return;
  }
  // Reached only when the table holds none of the four candidates, the start page included. The
  // message carries the path as request_path() gave it, not the raw address.
  const std::string message = "asset not found: " + path;
  contract(response.status == 500 && response.content_type == "text/plain" &&
               response.body == bytes_of(message),
           "a request no candidate finds gets the 500 text");
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  for (const bundle::AssetTable* table : {&bundle::embedded_assets(), &table_without_start_page()})
    check_answer(*table, url);
  // The table's own look-up, given any bytes as a path.
  const bundle::AssetEntry* entry = bundle::embedded_assets().find(url);
  // The raw input goes in without request_path(), so a hit must match it byte for byte.
  contract(!entry || entry->path == url, "a look-up finds nothing but the path it was given");
  return 0;
}
