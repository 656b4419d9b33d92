// Saving from the generator page in the real window: the page's own save path (a download
// link to a blob address) ends as a file in the user's download folder, never overwriting.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "main_window_session.h"
#include "page_address.h"
#include "test_servers.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;

const auto HOME = window_test::use_private_home();

struct Downloads {
  int finished = 0;
  int failed = 0;
};

void watch_downloads(WebKitWebView* view, Downloads* seen) {
  g_signal_connect(webkit_web_view_get_context(view), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, Downloads* s) {
                     g_signal_connect_swapped(download, "finished",
                                              G_CALLBACK(+[](Downloads* d) { ++d->finished; }), s);
                     g_signal_connect_swapped(download, "failed",
                                              G_CALLBACK(+[](Downloads* d) { ++d->failed; }), s);
                   }),
                   seen);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Compares without printing kilobytes of binary on a mismatch.
::testing::AssertionResult holds(const fs::path& path, const std::string& want) {
  if (!fs::exists(path))
    return ::testing::AssertionFailure() << path << " does not exist";
  const std::string got = read_file(path);
  if (got != want)
    return ::testing::AssertionFailure() << path << " holds " << got.size()
                                         << " other bytes, not the " << want.size() << " saved";
  return ::testing::AssertionSuccess();
}

// Bytes 0..255 from `seed` on, `size` of them: what the page saves and the file must hold.
std::string pattern(int seed, int size) {
  std::string out;
  for (int i = 0; i < size; ++i)
    out.push_back(static_cast<char>((seed + i) & 0xFF));
  return out;
}

class SavingFromThePage : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    main_ = window_test::open_main_window();
    ASSERT_NE(main_, nullptr);
    static Downloads seen;
    if (!watching_) {
      watch_downloads(main_->view, &seen);
      watching_ = true;
    }
    seen_ = &seen;
    ASSERT_TRUE(window_test::pump_until([&] {
      return window_test::loaded(main_->view, test::PAGE_PATH);
    })) << window_test::uri_of(main_->view);
  }

  // Saves `size` pattern bytes from `seed` through the page's webSave under `name` (no quotes
  // or backslashes in it), and waits until the download has ended.
  void save(const std::string& name, int seed, int size) {
    const int before = seen_->finished + seen_->failed;
    const int failed_before = seen_->failed;
    const std::string script = "(() => { const b = new Uint8Array(" + std::to_string(size) +
                               "); for (let i = 0; i < b.length; i++) b[i] = (" +
                               std::to_string(seed) +
                               " + i) & 255; webSave(new Blob([b], {type: 'audio/wav'}), \"" +
                               name + "\"); return true; })()";
    ASSERT_EQ(window_test::eval_js(main_->view, script), "true");
    ASSERT_TRUE(window_test::pump_until([&] { return seen_->finished + seen_->failed > before; }))
        << "the download of " << name << " never ended";
    EXPECT_EQ(seen_->failed, failed_before);
  }

  window_test::MainWindow* main_ = nullptr;
  Downloads* seen_ = nullptr;
  static inline bool watching_ = false;
};

TEST_F(SavingFromThePage, WritesTheBytesIntoDownloadsAndNumbersASecondSave) {
  const fs::path folder = HOME / "Downloads";  // no user-dirs.dirs: the usual folder
  const std::string name = "Pelvan_SFX_Tur_knallt_zu_01.wav";
  save(name, 7, 70000);
  EXPECT_TRUE(holds(folder / name, pattern(7, 70000)));

  save(name, 99, 1234);
  save(name, 3, 10);
  EXPECT_TRUE(holds(folder / name, pattern(7, 70000))) << "the first file was overwritten";
  EXPECT_TRUE(holds(folder / "Pelvan_SFX_Tur_knallt_zu_01 (1).wav", pattern(99, 1234)));
  EXPECT_TRUE(holds(folder / "Pelvan_SFX_Tur_knallt_zu_01 (2).wav", pattern(3, 10)));
}

TEST_F(SavingFromThePage, APageNameNeverWritesOutsideTheFolder) {
  const fs::path folder = HOME / "Downloads";
  for (const std::string name : {"../../escape.wav", "..", "sub/dir.wav", "/tmp/abs.wav"})
    save(name, 1, 16);
  for (const auto& entry : fs::recursive_directory_iterator(HOME)) {
    if (entry.is_regular_file() && entry.path().extension() == ".wav") {
      EXPECT_EQ(entry.path().parent_path(), folder) << entry.path();
    }
  }
  EXPECT_FALSE(fs::exists("/tmp/abs.wav"));
  EXPECT_FALSE(fs::exists(HOME.parent_path() / "escape.wav"));
}

TEST_F(SavingFromThePage, UsesTheDownloadFolderTheUserChose) {
  const fs::path chosen = HOME / "Heruntergeladen";
  std::ofstream(HOME / "config" / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"\n";
  g_reload_user_special_dirs_cache();
  save("Pelvan_SFX_Whoosh_01.wav", 42, 512);
  EXPECT_TRUE(holds(chosen / "Pelvan_SFX_Whoosh_01.wav", pattern(42, 512)));
  EXPECT_FALSE(fs::exists(HOME / "Downloads" / "Pelvan_SFX_Whoosh_01.wav"));
}

// Every file below `folder` with its bytes.
std::map<fs::path, std::string> contents_of(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[entry.path()] = entry.is_regular_file() ? read_file(entry.path()) : "(folder)";
  return files;
}

struct Failure {
  const char* name;
  const char* file;      // the name the server suggests, already taken in the folder
  const char* reserved;  // where the download's own file goes instead
  bool block_partial;    // a folder sits where the partial data would be written
};

TEST_F(SavingFromThePage, AFailedDownloadLeavesNothingBehindAndTouchesNothingElse) {
  const char* chosen = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const fs::path folder = chosen != nullptr ? fs::path(chosen) : HOME / "Downloads";
  const std::vector<Failure> failures = {
      {"the connection drops in the middle of the body", "Cut_short.wav", "Cut_short (1).wav",
       false},
      {"the partial data cannot be written", "Blocked.wav", "Blocked (1).wav", true},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    fs::create_directories(folder);
    std::ofstream(folder / failure.file) << pattern(5, 300);
    std::ofstream(folder / "notes.txt") << "keep me";
    if (failure.block_partial) {
      const fs::path blocker = folder / (std::string(failure.reserved) + ".wkdownload");
      fs::create_directories(blocker);
      std::ofstream(blocker / "someone else's") << "x";
    }
    const auto before = contents_of(folder);

    // A chunked body cut off after its first 10000 bytes.
    test::RawServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"" +
        std::string(failure.file) +
        "\"\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4e20\r\n" +
        pattern(1, 10000));
    const int failed = seen_->failed;
    const int finished = seen_->finished;
    WebKitDownload* download =
        webkit_web_view_download_uri(main_->view, (server.base() + "/sound.wav").c_str());
    ASSERT_TRUE(window_test::pump_until([&] {
      return seen_->failed > failed || seen_->finished > finished;
    })) << "the download never ended";
    ASSERT_GT(seen_->failed, failed) << "the download of a cut response succeeded";
    window_test::pump_pending();

    // It had a file of its own, which is gone again; everything else is as it was.
    const char* reserved = webkit_download_get_destination(download);
    ASSERT_NE(reserved, nullptr) << "the download failed before a file was reserved";
    EXPECT_EQ(fs::path(reserved), folder / failure.reserved);
    EXPECT_FALSE(fs::exists(folder / failure.reserved));
    EXPECT_EQ(contents_of(folder), before) << "other files changed";
    g_object_unref(download);
  }
}

}  // namespace
