// Playing results in the real window with the engine's own media stack and a sound server
// (tests/window/with-sound.sh starts one for this process): a row's sound plays to its end
// when its button is clicked with the pointer, for every row in turn, again after it ended,
// and from where it stopped when another row interrupted it.

#include <gtest/gtest.h>

#include <string>

#include "main_window_session.h"
#include "page_address.h"
#include "window_support.h"

namespace {

const auto HOME = window_test::use_private_home();

class PlayingResults : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "no sound server for this test";
    main_ = window_test::open_main_window();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(window_test::pump_until([&] {
      return window_test::loaded(main_->view, test::PAGE_PATH) &&
             js("document.readyState") == "\"complete\"";
    }));
    window_test::run_command(
        {"xdotool", "windowactivate", "--sync", window_test::xid_of(main_->window)});
    // The generator as a run leaves it, without asking any service; and every player the page
    // starts, with the events it went through and its time when it began to play.
    ASSERT_EQ(js(R"js((() => {
      document.getElementById('setup').hidden = true;
      document.getElementById('app').hidden = false;
      if (window.__started) return true;
      window.__started = [];
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function () {
        if (!this.__seen) {
          this.__seen = [];
          for (const e of ['playing', 'pause', 'ended', 'error'])
            this.addEventListener(e, () => this.__seen.push([e, this.currentTime]));
        }
        __started.push(this);
        return play.call(this);
      };
      return true;
    })())js"),
              "true");
  }

  std::string js(const std::string& script) { return window_test::eval_js(main_->view, script); }

  bool until_js(const std::string& condition) {
    return window_test::pump_until([&] { return js(condition) == "true"; });
  }

  // Adds a row holding `seconds` of a 440 Hz tone at 48 kHz; the page name of the row.
  std::string add_row(const std::string& name, double seconds) {
    const std::string made = window_test::await_js(
        main_->view, "const pcm = new Int16Array(Math.round(48000 * " + std::to_string(seconds) +
                         "));"
                         " for (let i = 0; i < pcm.length; i++)"
                         "   pcm[i] = Math.round(Math.sin((2 * Math.PI * 440 * i) / 48000) * 8000);"
                         " window.__rows = window.__rows || {};"
                         " __rows['" +
                         name +
                         "'] = await addResult({ blob: wavFromPCM(pcm.buffer, 48000, 1),"
                         " note: 'WAV 48 kHz' }, '" +
                         name +
                         "', 0, 'elevenlabs');"
                         " return __rows['" +
                         name + "'].isConnected;");
    EXPECT_EQ(made, "true") << "no row for " << name;
    return "__rows['" + name + "']";
  }

  // Clicks the row's play button with the pointer, as a user does, and waits until the page
  // started a player for it; that player, as a page expression.
  std::string click_play(const std::string& row) {
    const std::string before = js("__started.length");
    EXPECT_TRUE(window_test::click_element(*main_, row + ".querySelector('.play')"));
    EXPECT_TRUE(until_js("__started.length > " + before)) << "the click started no player";
    return "__started[" + before + "]";
  }

  // True once `player` has ended `times` times and the row's button shows play again.
  ::testing::AssertionResult ends(const std::string& row, const std::string& player, int times) {
    const std::string ended =
        player + ".__seen.filter(([e]) => e === 'ended').length >= " + std::to_string(times);
    if (!until_js(ended))
      return ::testing::AssertionFailure()
             << "it never ended; its events: " << js(player + ".__seen")
             << ", time: " << js(player + ".currentTime") << ", paused: " << js(player + ".paused");
    if (!until_js(row + ".querySelector('.play').getAttribute('aria-label') === 'Abspielen'"))
      return ::testing::AssertionFailure() << "the button still shows pause";
    return ::testing::AssertionSuccess();
  }

  window_test::MainWindow* main_ = nullptr;
};

TEST_F(PlayingResults, EachRowPlaysToItsEndInTurnAndAgain) {
  const std::string rows[] = {add_row("Ton 1", 0.1), add_row("Ton 2", 0.1), add_row("Ton 3", 0.1)};
  // A user listens a while after the run: players that sat waiting have to start as well.
  window_test::pump_until([] { return false; }, std::chrono::seconds(20));
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(ends(row, click_play(row), 1));
  }
  SCOPED_TRACE("the first row again");
  EXPECT_TRUE(ends(rows[0], click_play(rows[0]), 2));
}

TEST_F(PlayingResults, ARowStoppedByAnotherResumesWhereItStopped) {
  const std::string long_row = add_row("Lang", 3);
  const std::string short_row = add_row("Kurz", 0.1);
  const std::string player = click_play(long_row);
  ASSERT_TRUE(until_js(player + ".currentTime >= 0.3")) << "it never got under way";

  EXPECT_TRUE(ends(short_row, click_play(short_row), 1));
  ASSERT_EQ(js(player + ".paused"), "true") << "starting another row did not stop it";
  const std::string stopped_at = js(player + ".currentTime");
  ASSERT_GE(std::stod(stopped_at), 0.3);

  EXPECT_EQ(js(click_play(long_row) + " === " + player), "true") << "another player started";
  EXPECT_TRUE(ends(long_row, player, 1));
  // Where it played from after the second start: its position when it was stopped.
  EXPECT_EQ(js("(() => { const s = " + player +
               ".__seen.filter(([e]) => e === 'playing');"
               " return s[s.length - 1][1] >= " +
               stopped_at + " - 0.01; })()"),
            "true")
      << js(player + ".__seen");
}

}  // namespace
