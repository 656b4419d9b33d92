// A new user's way through the program, in the real window of the test build, whose page
// reaches the service mocks (tests/mocks/serve.mjs) at PELVAN_SERVICE_ORIGIN.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "main_window_session.h"
#include "page_address.h"
#include "shell/base64.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;

// Both runs of this program (the session and the start after it) share one home, which ctest
// empties before the session.
const auto HOME = window_test::use_home(PELVAN_JOURNEY_HOME);
constexpr char EL_KEY[] = "sk_test_0123456789abcdef";  // the key the ElevenLabs mock knows
const std::string KEY_STORED = std::string(
                                   "JSON.parse(localStorage.getItem('hf-api-keys'))"
                                   ".some((r) => r.p === 'elevenlabs' && r.key === '") +
                               EL_KEY + "')";

std::string service_port() {
  const std::string origin = PELVAN_SERVICE_ORIGIN;
  return origin.substr(origin.rfind(':') + 1);
}

// The mock server, started by this process and ended by its id.
class Mocks {
 public:
  bool start() {
    const std::string script = std::string(PELVAN_SOURCE_DIR) + "/tests/mocks/serve.mjs";
    const std::string port = service_port();
    const char* argv[] = {"node", script.c_str(), port.c_str(), nullptr};
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDOUT_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, nullptr))
      return false;
    return window_test::pump_until([&] { return answering(); });
  }
  void stop() {
    if (pid_ <= 0)
      return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }
  ~Mocks() { stop(); }

 private:
  static bool answering() {
    shell::GObjectPtr<GSocketClient> client(g_socket_client_new());
    shell::GObjectPtr<GSocketConnection> connection(g_socket_client_connect_to_host(
        client.get(), ("127.0.0.1:" + service_port()).c_str(), 0, nullptr, nullptr));
    return connection != nullptr;
  }
  GPid pid_ = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// True once some file of the program's storage holds `text`, as UTF-8 or UTF-16.
bool stored_on_disk(const std::string& text) {
  std::string utf16;
  for (char c : text)
    utf16 += std::string{c, '\0'};
  for (const auto& entry : fs::recursive_directory_iterator(HOME / "data")) {
    if (!entry.is_regular_file())
      continue;
    const std::string bytes = read_file(entry.path());
    if (bytes.find(text) != std::string::npos || bytes.find(utf16) != std::string::npos)
      return true;
  }
  return false;
}

class Journeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mocks_ready_ = mocks_.start(); }
  static void TearDownTestSuite() { mocks_.stop(); }

  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(mocks_ready_) << "the mock server did not start";
    main_ = window_test::open_main_window();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(window_test::pump_until([&] {
      return window_test::loaded(main_->view, test::PAGE_PATH) &&
             js("document.readyState") == "\"complete\"";
    }));
  }

  std::string js(const std::string& script) { return window_test::eval_js(main_->view, script); }

  bool until_js(const std::string& condition) {
    return window_test::pump_until([&] { return js(condition) == "true"; });
  }

  // Starts a run for `text` with the page's current choices and confirms the price.
  void generate(const std::string& text) {
    ASSERT_EQ(js("(() => { const q = document.getElementById('q'); q.value = " + text +
                 "; q.dispatchEvent(new Event('input', {bubbles: true}));"
                 " document.getElementById('go').click(); return true; })()"),
              "true");
    ASSERT_TRUE(until_js("!!document.querySelector('.cmodal .cyes')")) << "no price to confirm";
    js("document.querySelector('.cmodal .cyes').click()");
  }

  static inline Mocks mocks_;
  static inline bool mocks_ready_ = false;
  window_test::MainWindow* main_ = nullptr;
};

// The tests build on each other in this order, as one user's session does.

TEST_F(Journeys, FirstStartShowsTheSetUpScreen) {
  EXPECT_EQ(js("document.getElementById('setup').hidden"), "false");
  EXPECT_EQ(js("document.getElementById('app').hidden"), "true");
}

TEST_F(Journeys, AnElevenLabsKeyIsCheckedAndStoredAndTheGeneratorAppears) {
  ASSERT_EQ(js(std::string("(() => { const k = document.querySelector('#setup .kk'); k.value = '") +
               EL_KEY +
               "'; k.dispatchEvent(new Event('input', {bubbles: true}));"
               " document.querySelector('#setup .kgo').click(); return true; })()"),
            "true");
  ASSERT_TRUE(until_js("!document.getElementById('app').hidden"))
      << js("document.querySelector('#setup .km').textContent");
  EXPECT_EQ(js("document.getElementById('setup').hidden"), "true");
  EXPECT_EQ(js(KEY_STORED), "true");
}

TEST_F(Journeys, FourWavVariantsArriveCountedToTheEnd) {
  ASSERT_EQ(js("document.getElementById('app').hidden"), "false");
  // Every wording the status line shows during the run, and every file the page saves.
  js("window.__said = []; new MutationObserver(() => __said.push(document.getElementById('msg')"
     ".textContent)).observe(document.getElementById('msg'), {childList: true, subtree: true,"
     " characterData: true}); true");
  EXPECT_EQ(js("[segVal('fmt'), segVal('var')]"), "[\"wav\",\"4\"]");
  generate("'Tür knallt zu!'");
  ASSERT_TRUE(
      until_js("/Fertig|Verbindung|Fehler/.test(document.getElementById('msg')"
               ".textContent) && !document.getElementById('go').disabled"));
  EXPECT_EQ(js("document.getElementById('msg').textContent"), "\"✓ Fertig\"");
  EXPECT_EQ(js("document.querySelectorAll('#res .item').length"), "4");
  EXPECT_EQ(js("__said.some((t) => t.includes('4 von 4'))"), "true") << js("__said");
}

TEST_F(Journeys, WavOfTheFirstSoundLandsInDownloadsAndASecondSaveIsASecondFile) {
  ASSERT_EQ(js("document.querySelectorAll('#res .item').length"), "4");
  // The page's own bytes, as it hands them to the download.
  js("window.__saved = []; const save = webSave; window.webSave = (blob, name) => {"
     " blob.arrayBuffer().then((b) => __saved.push([name, btoa(String.fromCharCode("
     "...new Uint8Array(b)))])); save(blob, name); }; true");
  // Rows come in at the top, so the first sound is the last row.
  const std::string click_wav =
      "[...[...document.querySelectorAll('#res .item')].at(-1).querySelector('.dl').children]"
      ".find((b) => b.textContent === 'WAV').click(); true";
  const fs::path first = HOME / "Downloads" / "Pelvan_SFX_Tur_knallt_zu_01.wav";
  const fs::path second = HOME / "Downloads" / "Pelvan_SFX_Tur_knallt_zu_01 (1).wav";

  ASSERT_EQ(js(click_wav), "true");
  ASSERT_TRUE(until_js("__saved.length === 1"));
  EXPECT_EQ(js("__saved[0][0]"), "\"Pelvan_SFX_Tur_knallt_zu_01.wav\"");
  const std::string b64 = js("__saved[0][1]");
  const std::string made = shell::base64_decode(b64.substr(1, b64.size() - 2)).value_or("");
  const std::size_t size = made.size();
  ASSERT_GT(size, 44u);
  ASSERT_TRUE(window_test::pump_until([&] { return read_file(first) == made; }))
      << first << " never held the " << size << " bytes the page made";

  ASSERT_EQ(js(click_wav), "true");
  ASSERT_TRUE(window_test::pump_until([&] { return read_file(second) == made; }))
      << second << " never held the second save";
  EXPECT_EQ(read_file(first), made);
}

TEST_F(Journeys, ChoicesAreKeptForTheNextStart) {
  ASSERT_EQ(js("(() => { for (const [id, v] of [['fmt', 'mp3'], ['var', '2']])"
               " document.querySelector(`#${id} [data-v=\"${v}\"]`).click();"
               " return [segVal('fmt'), segVal('var')]; })()"),
            "[\"mp3\",\"2\"]");
  // The next start (AfterRestart) reads what is on disk by the time this process ends.
  EXPECT_TRUE(window_test::pump_until([] { return stored_on_disk("pelvan-sfx-var"); }))
      << "the choices never reached the disk";
}

TEST_F(Journeys, WithTheServicesUnreachableTheStatusLineAsksToCheckTheInternet) {
  mocks_.stop();
  generate("'Whoosh'");
  ASSERT_TRUE(until_js("document.getElementById('msg').classList.contains('err')"));
  EXPECT_EQ(js("document.getElementById('msg').textContent"),
            "\"Keine Verbindung zum Dienst (bitte Internet prüfen).\"");
}

}  // namespace

namespace {

// The program started again on the same home, after the session above has ended.
class AfterRestart : public Journeys {};

TEST_F(AfterRestart, TheKeyAndTheChoicesAreStillThere) {
  EXPECT_EQ(js("document.getElementById('setup').hidden"), "true");
  EXPECT_EQ(js("document.getElementById('app').hidden"), "false");
  EXPECT_EQ(js(KEY_STORED), "true");
  EXPECT_EQ(js("[segVal('fmt'), segVal('var')]"), "[\"mp3\",\"2\"]");
}

}  // namespace
