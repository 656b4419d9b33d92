// Playing results in the real window with the engine's own media stack and a sound server
// (tests/window/with-sound.sh starts one for this process), judged by what the server plays: a
// row plays to its end when its button is clicked with the pointer, for every row in turn, again
// after it ended, from where it stopped when stopped by its button or by another row, and from
// the point of its waveform that was clicked; and the server runs a stream of the program's only
// while a row plays. Long rows hold a tone that glides from 200 Hz up to 2 kHz, so the pitch
// heard tells the position in the sound.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "heard_sound.h"
#include "main_window_session.h"
#include "page_address.h"
#include "window_support.h"

namespace {

const auto HOME = window_test::use_private_home();

using window_test::SinkRecording;

constexpr double LOW_HZ = 200;
constexpr double HIGH_HZ = 2000;
// 50 ms of sound give the pitch to within 20 Hz.
constexpr std::size_t WINDOW = SinkRecording::RATE / 20;

std::size_t samples_in(double seconds) {
  return static_cast<std::size_t>(seconds * SinkRecording::RATE);
}

class PlayingResults : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "no sound server for this test";
    ASSERT_TRUE(recording_) << "parec did not start";
    main_ = window_test::open_main_window();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(window_test::pump_until([&] {
      return window_test::loaded(main_->view, test::PAGE_PATH) &&
             js("document.readyState") == "\"complete\"";
    }));
    window_test::run_command(
        {"xdotool", "windowactivate", "--sync", window_test::xid_of(main_->window)});
    // The generator as a run leaves it, without asking any service.
    ASSERT_EQ(js(R"js((() => {
      document.getElementById('setup').hidden = true;
      document.getElementById('app').hidden = false;
      window.__rows = window.__rows || {};
      if (playing) playing();
      return true;
    })())js"),
              "true");
    // What an earlier test left playing has died away.
    ASSERT_TRUE(window_test::pump_until([&] {
      const std::size_t now = recording_.length();
      return now > samples_in(0.5) &&
             !window_test::first_sound(recording_.samples(now - samples_in(0.5)), 0);
    }));
  }

  std::string js(const std::string& script) { return window_test::eval_js(main_->view, script); }

  bool until_js(const std::string& condition) {
    return window_test::pump_until([&] { return js(condition) == "true"; });
  }

  void wait(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    window_test::pump_until([&] { return std::chrono::steady_clock::now() >= end; });
  }

  // Adds a row of `seconds` of 16-bit mono sound at 48 kHz whose pitch at time t the page
  // expression `hz` gives; the row, as a page expression.
  std::string add_row(const std::string& name, double seconds, const std::string& hz) {
    const std::string made = window_test::await_js(
        main_->view, "const rate = 48000, n = Math.round(rate * " + std::to_string(seconds) +
                         "), pcm = new Int16Array(n), hz = (t) => " + hz +
                         ";"
                         " let phase = 0;"
                         " for (let i = 0; i < n; i++) {"
                         "   pcm[i] = Math.round(Math.sin(phase) * 8000);"
                         "   phase += (2 * Math.PI * hz(i / rate)) / rate;"
                         " }"
                         " __rows['" +
                         name +
                         "'] = await addResult({ blob: wavFromPCM(pcm.buffer, rate, 1),"
                         " note: 'WAV 48 kHz' }, '" +
                         name +
                         "', 0, 'elevenlabs');"
                         " return __rows['" +
                         name + "'].isConnected;");
    EXPECT_EQ(made, "true") << "no row for " << name;
    return "__rows['" + name + "']";
  }

  std::string add_tone(const std::string& name, double seconds) {
    return add_row(name, seconds, "440");
  }

  // A row whose pitch glides evenly from LOW_HZ to HIGH_HZ over `seconds`: 30 s make 2.88 MB.
  std::string add_glide(const std::string& name, double seconds) {
    glide_seconds_ = seconds;
    return add_row(name, seconds,
                   std::to_string(LOW_HZ) + " + " + std::to_string(HIGH_HZ - LOW_HZ) + " * t / " +
                       std::to_string(seconds));
  }

  // Where in the glide a pitch is heard, in seconds.
  double glide_at(double hz) const { return (hz - LOW_HZ) / (HIGH_HZ - LOW_HZ) * glide_seconds_; }

  std::string button(const std::string& row) { return row + ".querySelector('.play')"; }

  bool shows_pause(const std::string& row) {
    return js(button(row) + ".getAttribute('aria-label')") == "\"Pause\"";
  }

  // Clicks the row's play button with the pointer, as a user does; the recording's length then.
  std::size_t click_play(const std::string& row) {
    const std::size_t at = recording_.length();
    EXPECT_TRUE(window_test::click_element(*main_, button(row)));
    return at;
  }

  // Clicks the row's waveform with the pointer at `second` of its `seconds`.
  std::size_t click_wave(const std::string& row, double second) {
    const std::size_t at = recording_.length();
    EXPECT_TRUE(window_test::click_element(*main_, row + ".querySelector('canvas')", 1,
                                           second / glide_seconds_));
    return at;
  }

  // The first sound the server played after sample `from`, waiting for it: where it starts.
  std::optional<std::size_t> sound_after(std::size_t from) {
    std::optional<std::size_t> first;
    window_test::pump_until([&] {
      first = window_test::first_sound(recording_.samples(from), 0);
      return first && recording_.length() > from + *first + WINDOW;
    });
    return first ? std::optional(from + *first) : std::nullopt;
  }

  // Waits until the server has played `seconds` more after `from`.
  void record_until(std::size_t from, double seconds) {
    window_test::pump_until([&] { return recording_.length() >= from + samples_in(seconds); });
  }

  // True when the glide is heard from `second` on, from its first sound after `from` for
  // `listen` seconds: it starts there (later by at most the time a start takes), and it goes on
  // from there, without a jump to another part.
  ::testing::AssertionResult heard_from(std::size_t from, double second, double listen = 1.5) {
    const auto first = sound_after(from);
    if (!first)
      return ::testing::AssertionFailure() << "nothing was heard";
    record_until(*first, listen + 0.1);
    const auto samples = recording_.samples();
    std::ostringstream track;
    track.precision(3);
    bool right = true;
    bool heard = false;
    // Skips the first 20 ms, where the sound may rise.
    for (double t = 0.02; t + 0.05 <= listen; t += 0.1) {
      const auto hz = window_test::pitch_at(samples, *first + samples_in(t), WINDOW);
      if (!hz) {
        track << " -";
        continue;
      }
      const double at = glide_at(*hz);
      track << " " << at;
      // A start may take up to a second and a half under load; the position runs on meanwhile.
      right = right && at >= second - 0.3 && at <= second + t + 1.5;
      heard = true;
    }
    if (!heard || !right)
      return ::testing::AssertionFailure()
             << "heard from " << second << " s: the positions heard every 0.1 s from the first "
             << "sound on (- for none): " << track.str();
    return ::testing::AssertionSuccess();
  }

  // Where a tone row's 440 Hz was first heard after sample `from`, waiting for it.
  std::optional<std::size_t> tone_after(std::size_t from) {
    std::optional<std::size_t> heard;
    window_test::pump_until([&] {
      const auto samples = recording_.samples(from);
      for (std::size_t at = 0; at + WINDOW <= samples.size() && !heard; at += WINDOW / 2)
        if (const auto hz = window_test::pitch_at(samples, at, WINDOW);
            hz && *hz > 420 && *hz < 460)
          heard = from + at;
      return heard.has_value();
    });
    return heard;
  }

  // Where the sound fell silent for good after sample `from`: the start of the first 0.3 s
  // without a sound, waiting for it.
  std::optional<std::size_t> silence_after(std::size_t from) {
    std::optional<std::size_t> quiet;
    window_test::pump_until([&] {
      const auto samples = recording_.samples(from);
      std::size_t begin = 0;
      for (std::size_t at = 0; at < samples.size() && !quiet; ++at) {
        if (std::abs(samples[at]) > 1000)
          begin = at + 1;
        else if (at + 1 - begin >= samples_in(0.3))
          quiet = from + begin;
      }
      return quiet.has_value();
    });
    return quiet;
  }

  // Where the glide's waveform shows the row's position: the end of its last lilac bar.
  double drawn_at(const std::string& row) {
    const std::string bars = js("(() => { const cv = " + row +
                                ".querySelector('canvas'), g = cv.getContext('2d'); let n = 0;"
                                " for (let i = 0; i < 90; i++) {"
                                "   const [r, gr, b] = g.getImageData(Math.floor(((i + 0.5) *"
                                " cv.width) / 90), cv.height / 2, 1, 1).data;"
                                "   n += r === 180 && gr === 138 && b === 247;"
                                " } return n; })()");
    return std::stod(bars) / 90 * glide_seconds_;
  }

  // True once the sound server runs no playback stream of the program's: every one it still
  // has is corked. Asked every 0.2 s, for `limit` at most.
  bool no_running_output(std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto next = std::chrono::steady_clock::now();
    return window_test::pump_until(
        [&] {
          if (std::chrono::steady_clock::now() < next)
            return false;
          next += std::chrono::milliseconds(200);
          return running_streams() == 0;
        },
        limit);
  }

  // The playback streams the sound server runs now, not corked; only the program plays there.
  static int running_streams() {
    const std::string streams =
        window_test::run_command({"env", "LC_ALL=C", "pactl", "list", "sink-inputs"});
    int running = 0;
    for (std::size_t at = streams.find("Corked: no"); at != std::string::npos;
         at = streams.find("Corked: no", at + 1))
      ++running;
    return running;
  }

  // Where the glide was heard last before sample `until`.
  std::optional<double> last_heard(std::size_t until) {
    const auto samples = recording_.samples();
    for (std::size_t at = std::min(until, samples.size()); at >= WINDOW; at -= WINDOW / 2)
      if (const auto hz = window_test::pitch_at(samples, at - WINDOW, WINDOW))
        return glide_at(*hz);
    return std::nullopt;
  }

  SinkRecording recording_;
  window_test::MainWindow* main_ = nullptr;
  double glide_seconds_ = 1;
};

// Tones of half a second: a tenth holds only a few windows long enough to tell its pitch, and on
// a busy machine a gap in what the server plays can take them.
TEST_F(PlayingResults, EachRowPlaysToItsEndInTurnAndAgain) {
  const std::string rows[] = {add_tone("Ton 1", 0.5), add_tone("Ton 2", 0.5),
                              add_tone("Ton 3", 0.5)};
  // A user listens a while after the run: rows that sat waiting have to play as well.
  wait(std::chrono::seconds(20));
  for (const std::string& row : {rows[0], rows[1], rows[2], rows[0]}) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(tone_after(click_play(row))) << "its tone was not heard";
    EXPECT_TRUE(until_js(button(row) + ".getAttribute('aria-label') === 'Abspielen'"))
        << "the button still shows pause after its end";
  }
}

// Where a row stopped is where it was heard last: a busy machine can hand the page a click a
// second or more after it was made, and the row sounds on until then.
TEST_F(PlayingResults, ARowStoppedByAnotherResumesWhereItStopped) {
  const std::string long_row = add_glide("Lang", 4);
  const std::string short_row = add_tone("Kurz", 0.5);
  const std::size_t started = click_play(long_row);
  ASSERT_TRUE(heard_from(started, 0, 1));

  const std::size_t interrupted = click_play(short_row);
  EXPECT_TRUE(until_js(button(long_row) + ".classList.contains('on') === false"))
      << "starting another row did not stop it";
  const auto tone = tone_after(interrupted);
  ASSERT_TRUE(tone) << "the other row was not heard";
  EXPECT_TRUE(until_js(button(short_row) + ".getAttribute('aria-label') === 'Abspielen'"));
  // Before the window in which the tone was first heard whole, which may hold its beginning.
  const auto stopped_at = last_heard(*tone - WINDOW / 2);
  ASSERT_TRUE(stopped_at) << "it was not heard before the other row started";

  wait(std::chrono::seconds(1));
  EXPECT_TRUE(heard_from(click_play(long_row), *stopped_at));
}

// Each start from a position: from where the button stopped it (where it was heard last), after
// it sat stopped a while.
TEST_F(PlayingResults, AStoppedRowResumesWhereItStoppedEveryTime) {
  const std::string row = add_glide("Gleiten", 30);
  wait(std::chrono::seconds(3));
  ASSERT_TRUE(heard_from(click_play(row), 0, 1));
  for (int start = 1; start <= 6; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const std::size_t stopped = click_play(row);
    ASSERT_TRUE(until_js(button(row) + ".getAttribute('aria-label') === 'Abspielen'"));
    const auto silent = silence_after(stopped);
    ASSERT_TRUE(silent) << "it sounded on after it was stopped";
    const auto stopped_at = last_heard(*silent);
    ASSERT_TRUE(stopped_at) << "it was not heard before it was stopped";
    // Its bars are a third of a second each.
    EXPECT_NEAR(drawn_at(row), *stopped_at, 0.6)
        << "its waveform shows another place than where it was heard to stop";
    wait(std::chrono::seconds(2));
    const std::size_t resumed = click_play(row);
    EXPECT_TRUE(heard_from(resumed, *stopped_at, 1));
    EXPECT_TRUE(shows_pause(row)) << "it sounds, but its button shows play";
  }
}

// A row whose sound did not decode plays through its player, which loads the sound again for
// every start: stopped right after a click on its waveform, it keeps the place clicked.
TEST_F(PlayingResults, AnUndecodedRowStoppedWhileItStartsKeepsThePlaceClicked) {
  ASSERT_EQ(js("window.__decode = decode; decode = () => Promise.reject(new Error('none'));"
               " window.__Audio = Audio; window.Audio = class extends __Audio {"
               "   constructor(...a) { super(...a); window.__player = this; } }; true"),
            "true");
  const std::string row = add_glide("Ungelesen", 10);
  ASSERT_EQ(js("decode = __decode; Audio = __Audio; true"), "true");
  // Its waveform takes a click once the player knows the sound's length.
  ASSERT_TRUE(until_js("__player.duration > 0"));
  ASSERT_TRUE(window_test::click_elements(
      *main_, {{row + ".querySelector('canvas')", 0.5}, {button(row), 0.5}}));
  ASSERT_TRUE(until_js(button(row) + ".getAttribute('aria-label') === 'Abspielen'"));
  wait(std::chrono::seconds(1));
  EXPECT_TRUE(heard_from(click_play(row), 5));
}

// The page's audio output holds a stream on the sound server only while a row sounds.
TEST_F(PlayingResults, TheOutputRunsOnlyWhileARowPlays) {
  const std::string long_row = add_glide("Lang", 30);
  const std::string short_row = add_tone("Kurz", 0.5);
  EXPECT_TRUE(no_running_output()) << "a stream runs after decoding alone";

  ASSERT_TRUE(heard_from(click_play(long_row), 0, 1));
  EXPECT_GT(running_streams(), 0) << "the sound server shows no stream while the row plays";
  click_play(long_row);
  ASSERT_TRUE(until_js(button(long_row) + ".getAttribute('aria-label') === 'Abspielen'"));
  EXPECT_TRUE(no_running_output()) << "a stream runs on after the row was stopped";

  EXPECT_TRUE(tone_after(click_play(short_row))) << "the short row was not heard";
  ASSERT_TRUE(until_js(button(short_row) + ".getAttribute('aria-label') === 'Abspielen'"));
  EXPECT_TRUE(no_running_output()) << "a stream runs on after the row ended";
}

// A click on the waveform: of a stopped row, back to a point before the one it stopped at, and
// of a playing row, back again.
TEST_F(PlayingResults, AClickOnTheWaveformPlaysFromThere) {
  const std::string row = add_glide("Gleiten", 30);
  wait(std::chrono::seconds(3));
  ASSERT_TRUE(heard_from(click_wave(row, 12), 12, 1));
  for (const double second : {7.5, 3.0, 5.0}) {
    SCOPED_TRACE("a stopped row, clicked at " + std::to_string(second) + " s");
    click_play(row);
    ASSERT_TRUE(until_js(button(row) + ".getAttribute('aria-label') === 'Abspielen'"));
    wait(std::chrono::seconds(1));
    EXPECT_TRUE(heard_from(click_wave(row, second), second));
  }
  SCOPED_TRACE("a playing row, clicked back at 1 s");
  ASSERT_TRUE(shows_pause(row));
  const std::size_t clicked = click_wave(row, 1);
  // What still sounds from before the click ends within the time a start may take.
  record_until(clicked, 2.5);
  const auto samples = recording_.samples();
  std::optional<std::size_t> back;
  for (std::size_t at = clicked; at + WINDOW <= samples.size() && !back; at += WINDOW / 2)
    if (const auto hz = window_test::pitch_at(samples, at, WINDOW); hz && glide_at(*hz) < 4)
      back = at;
  ASSERT_TRUE(back) << "it never went back";
  // A little later, where the window holds no more of what sounded before.
  const auto hz = window_test::pitch_at(samples, *back + samples_in(0.1), WINDOW);
  ASSERT_TRUE(hz) << "it went silent after it went back";
  EXPECT_NEAR(glide_at(*hz), 1.1, 1.2);
}

}  // namespace
