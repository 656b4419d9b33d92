/*
 * Follows a request for the program's own scheme from address to answer: request_path() extracts
 * and decodes the path, asset_candidates() lists the table entries to try, and serve_asset()
 * answers with the first one it can read, or with a 500 text if there is none. Most tests run
 * against a small table built in memory, with or without a start page, since the start page is the
 * last candidate for any path. The closing tests compare the table compiled into the program with
 * the dist directory on disk.
 */
#include "shell/asset_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bundle/table_builder.h"

namespace {

using namespace std::string_literals;
using bundle::MemoryTable;
using bundle::SourceFile;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}
std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The s suffix keeps the NUL bytes: a plain literal would end at the first one, after 8 of the 16
// bytes. The first byte, 0x89, is not valid UTF-8 at that place, so a text repair applied to
// images by mistake would show.
const std::string PNG_HEAD = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string START_PAGE =
    "<!doctype html><meta charset=\"utf-8\"><title>Start</title>"
    "<script>location.replace(\"pelvan-sfx/index.html\")</script>";
const std::string GENERATOR = "<!DOCTYPE html>\n<html lang=\"de\"><body>Generator</body></html>";

// The two odd pages serve the text repair: broken.html has bytes that are not UTF-8, nul.html has
// a NUL between valid multi-byte characters. Without the start page, a path that matches nothing
// has no last candidate left.
std::vector<SourceFile> app_files(bool with_start_page) {
  std::vector<SourceFile> files = {
      {"/pelvan-sfx/index.html", bytes_of(GENERATOR)},
      {"/pelvan-sfx/manifest.webmanifest", bytes_of(R"({"name":"Pelvan SFX"})")},
      {"/assets/pelvan-prices.json", bytes_of(R"({"updated":"2026-01-01"})")},
      {"/assets/hf-zoomhud.js", bytes_of("(function(){})();")},
      {"/assets/appicons/pelvan-sfx-180.png", bytes_of(PNG_HEAD + "180")},
      {"/assets/broken.html", bytes_of("<p>caf\xE9 \xFF</p>")},
      {"/assets/nul.html", bytes_of("<p>caf\xC3\xA9\0\xF0\x9F\x94\x8A</p>"s)},
  };
  if (with_start_page)
    files.push_back({"/index.html", bytes_of(START_PAGE)});
  return files;
}

std::unique_ptr<MemoryTable> app_table(bool with_start_page = true) {
  auto built = bundle::build_table(app_files(with_start_page));
  EXPECT_TRUE(built);
  return std::make_unique<MemoryTable>(std::move(*built));
}

TEST(RequestPath, TakesThePathAfterTheOrigin) {
  // The address is cut at the first "?" or "#", then one slash is dropped at each end, and only
  // then are escapes decoded. So "//x" gives "/x", "a//" gives "a/", and "%2F" survives as "/". An
  // empty rest becomes "index.html". Incomplete escapes such as "%zz" stay as written, decoded
  // bytes that are not UTF-8 become U+FFFD, and ".." is not resolved.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pelvan://localhost", "index.html"},
      {"pelvan://localhost/", "index.html"},
      {"pelvan://localhost?x=1", "index.html"},
      {"pelvan://localhost#top", "index.html"},
      {"pelvan://localhost/pelvan-sfx/", "pelvan-sfx"},
      {"pelvan://localhost/pelvan-sfx/index.html?lang=de#top", "pelvan-sfx/index.html"},
      {"pelvan://localhost/a#b?c", "a"},
      {"pelvan://localhost/pelvan%2Dsfx/index.html", "pelvan-sfx/index.html"},
      {"pelvan://localhost/%2e%2E/x", "../x"},
      {"pelvan://localhost/gr%C3%B6%C3%9Fe", "größe"},
      {"pelvan://localhost/a%zzb%2", "a%zzb%2"},
      {"pelvan://localhost/%", "%"},
      {"pelvan://localhost/%FF", "\uFFFD"},
      {"pelvan://localhost/a\xC3", "a\uFFFD"},
      {"pelvan://localhost//x", "/x"},
      {"pelvan://localhost//", "index.html"},
      {"pelvan://localhost//?a=1#b", "index.html"},
      {"pelvan://localhost/a//", "a/"},
      {"pelvan://localhost/%2F", "/"},
      {"pelvan://localhost/a%00b", "a\0b"s},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(shell::request_path(url), expected) << url;
}

TEST(AssetCandidates, TriesPathHtmlIndexThenStartPage) {
  using V = std::vector<std::string>;
  // Backslashes count as slashes, and empty and "." segments vanish, but ".." stays as an ordinary
  // segment. The suffixes are added before this cleaning: "." with ".html" becomes "..html", which
  // is no longer a dot segment and is kept, while "./index.html" is reduced to "/index.html".
  // Repeated candidates are not removed.
  const std::vector<std::pair<std::string, V>> cases = {
      {"pelvan-sfx", {"/pelvan-sfx", "/pelvan-sfx.html", "/pelvan-sfx/index.html", "/index.html"}},
      {"index.html", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"a\\b//./c/../d",
       {"/a/b/c/../d", "/a/b/c/../d.html", "/a/b/c/../d/index.html", "/index.html"}},
      {"/x", {"/x", "/x.html", "/x/index.html", "/index.html"}},
      {".", {"/", "/..html", "/index.html", "/index.html"}},
      {"\\\\", {"/", "/.html", "/index.html", "/index.html"}},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(shell::asset_candidates(path), expected) << path;
}

TEST(ServeAsset, AnswersTheSectionsRequests) {
  const auto memory = app_table();
  struct Case {
    std::string url;
    std::string file;  // whose content the answer carries
    std::string type;
  };
  // "/pelvan-sfx/" loses its slash, finds neither "/pelvan-sfx" nor "/pelvan-sfx.html" and is
  // answered by the third candidate. "Index.html" differs in case from the entry, so it gets the
  // start page as an unknown path would. "/assets/../index.html" gets it the same way, by falling
  // back and not by resolving "..".
  const std::vector<Case> cases = {
      {"pelvan://localhost/", "/index.html", "text/html"},
      {"pelvan://localhost", "/index.html", "text/html"},
      {"pelvan://localhost/nothing-here", "/index.html", "text/html"},
      {"pelvan://localhost/Index.html", "/index.html", "text/html"},
      {"pelvan://localhost/pelvan-sfx/", "/pelvan-sfx/index.html", "text/html"},
      {"pelvan://localhost/pelvan-sfx", "/pelvan-sfx/index.html", "text/html"},
      {"pelvan://localhost/pelvan-sfx/index.html?lang=de#top", "/pelvan-sfx/index.html",
       "text/html"},
      {"pelvan://localhost/pelvan%2Dsfx/index.html", "/pelvan-sfx/index.html", "text/html"},
      {"pelvan://localhost/pelvan-sfx/manifest.webmanifest", "/pelvan-sfx/manifest.webmanifest",
       "text/html"},
      {"pelvan://localhost/assets/hf-zoomhud.js", "/assets/hf-zoomhud.js", "text/javascript"},
      {"pelvan://localhost/assets\\hf-zoomhud.js", "/assets/hf-zoomhud.js", "text/javascript"},
      {"pelvan://localhost/./assets//hf-zoomhud.js", "/assets/hf-zoomhud.js", "text/javascript"},
      {"pelvan://localhost/assets/pelvan-prices.json", "/assets/pelvan-prices.json",
       "application/json"},
      {"pelvan://localhost/assets/appicons/pelvan-sfx-180.png",
       "/assets/appicons/pelvan-sfx-180.png", "image/png"},
      {"pelvan://localhost/assets/../index.html", "/index.html", "text/html"},
  };
  const auto files = app_files(true);
  for (const auto& c : cases) {
    // Looks up the expected bytes in the source list. The ASSERT below stops the test before an
    // unknown name in `cases` could lead to reading past the end of the list.
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const SourceFile& f) { return f.path == c.file; });
    ASSERT_NE(file, files.end());
    const auto response = shell::serve_asset(memory->table(), c.url);
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(response.content_type, c.type) << c.url;
    EXPECT_EQ(response.body, file->content) << c.url;
  }
}

TEST(ServeAsset, HtmlAnswersAreValidText) {
  const auto memory = app_table();
  const auto html = shell::serve_asset(memory->table(), "pelvan://localhost/assets/broken.html");
  EXPECT_EQ(html.content_type, "text/html");
  // 0xE9 starts a three-byte character but a space follows, so it alone is replaced and the space
  // stays; 0xFF can't occur in UTF-8 and is replaced as well.
  EXPECT_EQ(text_of(html.body), "<p>caf\uFFFD \uFFFD</p>");
  // A NUL byte is valid text and stays, as do the characters around it.
  const auto nul = shell::serve_asset(memory->table(), "pelvan://localhost/assets/nul.html");
  EXPECT_EQ(text_of(nul.body), "<p>caf\u00E9\0\U0001F50A</p>"s);
  // Binary answers pass untouched, bytes that are not UTF-8 included.
  const auto png =
      shell::serve_asset(memory->table(), "pelvan://localhost/assets/appicons/pelvan-sfx-180.png");
  EXPECT_EQ(text_of(png.body), PNG_HEAD + "180");
}

TEST(ServeAsset, WithoutAStartPageAMissingPathIsA500) {
  const auto memory = app_table(false);
  // The message carries the decoded request path and not the address: the query and fragment are
  // gone, and "a%2Fb/" is reported as "a/b".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pelvan://localhost/", "asset not found: index.html"},
      {"pelvan://localhost/missing?x#y", "asset not found: missing"},
      {"pelvan://localhost/a%2Fb/", "asset not found: a/b"},
  };
  for (const auto& [url, message] : cases) {
    const auto response = shell::serve_asset(memory->table(), url);
    EXPECT_EQ(response.status, 500) << url;
    EXPECT_EQ(response.content_type, "text/plain") << url;
    EXPECT_EQ(text_of(response.body), message) << url;
  }
  // The same table still answers paths it knows; only those that needed the start page fail.
  EXPECT_EQ(shell::serve_asset(memory->table(), "pelvan://localhost/pelvan-sfx/").status, 200);
}

TEST(ServeAsset, DamagedStreamFallsThroughToTheNextCandidate) {
  auto built = bundle::build_table({
      {"/page", bytes_of("<p>broken</p>")},
      {"/page.html", bytes_of("<p>next</p>")},
      {"/index.html", bytes_of(START_PAGE)},
  });
  ASSERT_TRUE(built);
  // Cuts the last byte off the stored stream of "/page" and leaves its entry in place, so the path
  // is still found but its content can't be restored. This has to happen before the table is moved
  // into MemoryTable. The three pages differ in content, so the body shows which candidate
  // answered.
  for (const auto& e : built->entries) {
    if (e.path == "/page")
      built->streams[e.stream].resize(built->streams[e.stream].size() - 1);
  }
  const MemoryTable memory(std::move(*built));
  const auto response = shell::serve_asset(memory.table(), "pelvan://localhost/page");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(text_of(response.body), "<p>next</p>");
}

TEST(ServeAsset, BadInputIsAnsweredFromTheTableOrWithThe500Text) {
  // The three long paths are built to strain single steps: 65536 plain characters, 65536
  // characters of separators and ".." segments, and 32768 characters of escapes. In the last, each
  // "%C3%" decodes to a lone lead byte followed by a literal "%", so every group needs a
  // replacement character.
  const std::string long_path(64 * 1024, 'a');
  std::string long_separators;
  for (int i = 0; i < 16 * 1024; ++i)
    long_separators += "/..\\";
  std::string long_escapes;
  for (int i = 0; i < 8 * 1024; ++i)
    long_escapes += "%C3%";
  // None of these names an entry, whether through "..", backslashes, escaped separators or a NUL.
  // Texts that are no address at all go through the same steps and get the same kind of answer.
  const std::vector<std::string> urls = {
      "pelvan://localhost/%",
      "pelvan://localhost/%%%",
      "pelvan://localhost/%G1%1",
      "pelvan://localhost/%FF%FE%80",
      "pelvan://localhost/\xFF\xFE\xC0\xAF",
      "pelvan://localhost/..",
      "pelvan://localhost/../../../../etc/passwd",
      "pelvan://localhost/..\\..\\windows\\win.ini",
      "pelvan://localhost/\\\\server\\share",
      "pelvan://localhost/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
      "pelvan://localhost/a%00.html",
      "pelvan://localhost/" + long_path,
      "pelvan://localhost/" + long_separators,
      "pelvan://localhost/" + long_escapes,
      "not a url at all",
      "",
  };
  const auto with_start = app_table(true);
  const auto without_start = app_table(false);
  const auto start_page = bytes_of(START_PAGE);
  for (const auto& url : urls) {
    const auto answered = shell::serve_asset(with_start->table(), url);
    // Failure output shows at most 80 characters of the address, as some are tens of thousands
    // long.
    EXPECT_EQ(answered.status, 200) << url.substr(0, 80);
    EXPECT_EQ(answered.body, start_page) << url.substr(0, 80);

    const auto refused = shell::serve_asset(without_start->table(), url);
    EXPECT_EQ(refused.status, 500) << url.substr(0, 80);
    // The expected text is computed with request_path(), because the message holds the path after
    // decoding and repair, which for these inputs differs from what was sent. What request_path()
    // returns is checked in its own test.
    EXPECT_EQ(text_of(refused.body), "asset not found: " + shell::request_path(url))
        << url.substr(0, 80);
  }
}

// The table compiled into the program: every file of dist/ is in it, byte for byte, and
// is served with the type the page expects.
std::string type_for_extension(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".png")
    return "image/png";
  // A web manifest is expected as text/html, as in the cases for the small table above.
  if (ext == ".html" || ext == ".webmanifest")
    return "text/html";
  if (ext == ".json")
    return "application/json";
  if (ext == ".js")
    return "text/javascript";
  if (ext == ".svg")
    return "image/svg+xml";
  if (ext == ".css")
    return "text/css";
  if (ext == ".ico")
    return "image/vnd.microsoft.icon";
  // No served type equals this text, so a file with a new extension in dist/ fails the comparison
  // and the message names the extension.
  return "unexpected file type " + ext;
}

// Binary mode keeps line ends as they are, which the byte comparison needs. A file that can't be
// opened gives an empty result.
std::vector<std::uint8_t> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, HoldEveryFileOfDistAndServeItWithItsType) {
  const std::filesystem::path dist = PELVAN_SOURCE_DIR "/dist";
  const auto& table = bundle::embedded_assets();
  std::set<std::string> on_disk;
  // Turns each file into the form of a table path: the part below dist with a leading slash and
  // forward slashes, so dist/assets/a.js becomes "/assets/a.js". Directories have no entry and are
  // skipped.
  for (const auto& f : std::filesystem::recursive_directory_iterator(dist)) {
    if (f.is_regular_file())
      on_disk.insert(
          (std::filesystem::path("/") / f.path().lexically_relative(dist)).generic_string());
  }
  std::set<std::string> in_table;
  for (const auto& entry : table.entries)
    in_table.emplace(entry.path);
  // Comparing whole sets catches both a file missing from the table and an entry whose file is
  // gone from dist/. It is an EXPECT, so the files are still requested one by one after a
  // mismatch.
  EXPECT_EQ(in_table, on_disk);

  for (const auto& path : on_disk) {
    // The path is used as an address without escaping, so a file name with "?", "#" or a valid
    // percent escape would be read as something else and fail here.
    const auto response = shell::serve_asset(table, std::string(shell::APP_ORIGIN) + path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.content_type, type_for_extension(path)) << path;
    // A missing entry would still give status 200 with the start page, so the body is what proves
    // the right file was served. For HTML this also requires the file on disk to be valid UTF-8,
    // since the repair would change it otherwise.
    EXPECT_EQ(response.body, read_file(dist.string() + path)) << path;
  }
}

TEST(EmbeddedAssets, StartPageIsTheOneLineForward) {
  const auto response = shell::serve_asset(bundle::embedded_assets(), "pelvan://localhost/");
  // The text is compared exactly, including the final newline, so any edit to the start page in
  // dist/ has to be repeated here. location.replace() leaves no history entry, so going back does
  // not return to the forwarding page.
  EXPECT_EQ(text_of(response.body),
            "<!doctype html><meta charset=\"utf-8\"><title>Pelvan SFX</title>"
            "<style>html,body{margin:0;background:#181818}</style>"
            "<script>location.replace(\"pelvan-sfx/index.html\")</script>\n");
  EXPECT_EQ(response.content_type, "text/html");
}

}  // namespace
