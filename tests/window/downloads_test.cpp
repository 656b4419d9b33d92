// Saving from the generator page in the real window: the page's own save path (a download
// link to a blob address) ends as a file in the user's download folder, never overwriting, also
// when the user closes the window right after clicking "WAV".

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main_window_session.h"
#include "page_address.h"
#include "program_copy.h"
#include "test_servers.h"
#include "window_support.h"
// After gtest: X11 defines macros (None) that gtest uses as names.
#include <gdk/gdkx.h>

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

// A WAV file of `size` bytes, 16-bit mono at 48 kHz, whose samples are pattern bytes.
std::string wav_of(int size) {
  const auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
      out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
  };
  const auto data = static_cast<std::uint32_t>(size - 44);
  return "RIFF" + le(data + 36, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(48000, 4) +
         le(96000, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + pattern(11, size - 44);
}

// Another copy of the program on a home of its own, whose page shows one result row for
// `sound` (handed over by a local server) and tells the test where its "WAV" button is. The
// click on "WAV" leaves the page busy until the test lets it go on: as on a loaded machine, the
// save the click began is still on its way when the window is closed.
class RowInACopy {
 public:
  RowInACopy(const fs::path& home, const std::string& sound, const std::string& description)
      : server_(test::TestServer::Tls::off,
                [this, &sound](httplib::Server& routes) {
                  routes.Get("/sound.wav",
                             [&sound](const httplib::Request&, httplib::Response& response) {
                               response.set_header("Access-Control-Allow-Origin", "*");
                               response.set_content(sound, "audio/wav");
                             });
                  routes.Get("/ready",
                             [this](const httplib::Request& request, httplib::Response& response) {
                               button_x_ = std::stoi(request.get_param_value("x"));
                               button_y_ = std::stoi(request.get_param_value("y"));
                               ready_ = true;
                               response.set_header("Access-Control-Allow-Origin", "*");
                             });
                  routes.Get("/busy", [this](const httplib::Request&, httplib::Response& response) {
                    busy_ = true;
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    while (!let_go_ && std::chrono::steady_clock::now() < limit)
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    response.set_header("Access-Control-Allow-Origin", "*");
                  });
                }),
        copy_("const base = '" + server_.base() + "', description = '" + description + "';" +
                  R"js(
          document.getElementById('setup').hidden = true;
          document.getElementById('app').hidden = false;
          // Made from the received bytes, as the service clients make a result's sound.
          const bytes = await (await fetch(base + '/sound.wav')).arrayBuffer();
          const row = await addResult({ blob: new Blob([bytes], { type: 'audio/wav' }),
                                        note: 'WAV 48 kHz' }, description, 0, 'elevenlabs');
          const wav = [...row.querySelectorAll('.btn')].find((b) => b.textContent === 'WAV');
          // After the page's own handler, whose save has begun by then.
          wav.addEventListener('click', () => {
            const busy = new XMLHttpRequest();
            busy.open('GET', base + '/busy', false);
            busy.send();
          });
          wav.scrollIntoView({ block: 'center' });
          const r = wav.getBoundingClientRect();
          await fetch(base + '/ready?x=' + Math.round(r.left + r.width / 2) +
                      '&y=' + Math.round(r.top + r.height / 2));
          // The user ends this run by closing the window.
          await new Promise(() => {});)js",
              home) {}
  ~RowInACopy() { let_go_ = true; }
  RowInACopy(const RowInACopy&) = delete;
  RowInACopy& operator=(const RowInACopy&) = delete;

  // True once the row is there and its button has a place.
  bool ready() {
    window_ = copy_.window();
    return !window_.empty() &&
           window_test::pump_until([&] { return ready_.load(); }, window_test::PROGRAM_LIMIT);
  }

  // Clicks "WAV" with the pointer as a user does.
  void click_wav() {
    Display* display = gdk_x11_get_default_xdisplay();
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, std::stoul(window_), DefaultRootWindow(display), button_x_,
                          button_y_, &x, &y, &child);
    window_test::move_pointer_to(x, y);
    window_test::press_pointer(true);
    window_test::press_pointer(false);
  }

  // True once the page has taken the click and is busy.
  bool busy() {
    return window_test::pump_until([&] { return busy_.load(); });
  }

  // Asks the window manager to close the window, as its close button does.
  void close() { window_test::close_through_window_manager(window_); }

  // True once the window is no longer shown, hidden or destroyed.
  bool window_gone() {
    return window_test::pump_until([&] {
      return window_test::run_command({"xwininfo", "-id", window_}).find("IsViewable") ==
             std::string::npos;
    });
  }

  // Lets the page go on after its click.
  void let_go() { let_go_ = true; }

  window_test::ProgramCopy& copy() { return copy_; }

 private:
  std::atomic<bool> ready_ = false;
  std::atomic<bool> busy_ = false;
  std::atomic<bool> let_go_ = false;
  std::atomic<int> button_x_ = 0;
  std::atomic<int> button_y_ = 0;
  test::TestServer server_;
  window_test::ProgramCopy copy_;
  std::string window_;
};

// Ways to close the window just after clicking "WAV", and the description of the row, which
// names the file.
struct CloseAfterSaving {
  const char* name;
  const char* description;
  const char* file;
  bool page_busy;  // the page is still busy after the click when the close comes
};

// Closing the window right after clicking "WAV" on a large sound: the window goes at once, the
// file is there whole once the process has ended, and the end is not held up much longer than
// after a close with nothing to save.
TEST(SavingAtTheClose, ASaveClickedJustBeforeTheCloseIsWrittenWhole) {
  REQUIRE_DISPLAY();
  const fs::path home = HOME / "closing";
  const std::string sound = wav_of(5'000'000);

  RowInACopy plain(home, sound, "Nichts zu sichern");
  ASSERT_TRUE(plain.ready()) << "the first copy never showed its row";
  plain.close();
  const auto usual = plain.copy().time_to_end();
  ASSERT_TRUE(usual) << "a plain close did not end the process with status 0";

  const std::vector<CloseAfterSaving> cases = {
      {"the page is still busy with the click", "Tür fällt ins Schloss",
       "Pelvan_SFX_Tur_fallt_ins_Schloss_01.wav", true},
      {"the close request comes with the click, before the page has taken it",
       "Tür knallt beim Schließen", "Pelvan_SFX_Tur_knallt_beim_Schliessen_01.wav", false},
  };
  for (const CloseAfterSaving& c : cases) {
    SCOPED_TRACE(c.name);
    RowInACopy saving(home, sound, c.description);
    ASSERT_TRUE(saving.ready()) << "the copy never showed its row";
    if (!c.page_busy)
      saving.let_go();
    saving.click_wav();
    if (c.page_busy) {
      ASSERT_TRUE(saving.busy()) << "the click on \"WAV\" never reached the page";
    }
    saving.close();
    if (c.page_busy) {
      EXPECT_TRUE(saving.window_gone()) << "the window stayed while the page was busy";
      saving.let_go();
    }
    const auto took = saving.copy().time_to_end();
    ASSERT_TRUE(took) << "the process did not end with status 0";
    EXPECT_TRUE(holds(home / "Downloads" / c.file, sound));
    // Generous: a save of this size takes a fraction of a second, and each wait at the close
    // ends after 3 s at the latest, also on a loaded machine.
    EXPECT_LT(took->count(), usual->count() + 8) << "a plain close took " << usual->count() << " s";
  }
}

}  // namespace
