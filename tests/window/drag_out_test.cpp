// Dragging a sound out of the generator page in the real window, with the pointer, onto another
// program's window that asks for "text/uri-list" (tests/window/drop_target.cpp), as a file
// manager or an editor does: it gets a file that holds the sound, under a safe name, in the
// program's cache; the files of an ended run are gone, a running copy's stay. A drop inside the
// window gets no address, and closing the window ends a drop's wait for its sound.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "identity.h"
#include "main_window_session.h"
#include "page_address.h"
#include "program_copy.h"
#include "shell/base64.h"
#include "shell/drag_data_limit.h"
#include "shell/invoke_key_access.h"
#include "test_servers.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;
using window_test::PROGRAM_LIMIT;
using window_test::ProgramCopy;

const auto HOME = window_test::use_private_home();
const fs::path CACHE = HOME / "cache" / std::string(identity::IDENTIFIER);
const fs::path DRAG_FOLDER = CACHE / "drag-out";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string fixture(const char* name) {
  return read_file(fs::path(PELVAN_SOURCE_DIR) / "tests/web/fixtures" / name);
}

// What earlier runs left: a drag file of the one-folder layout, an ended run's part with its
// lock, and a file of the cache that is not the drag layer's.
struct Leftovers {
  fs::path drag_file = DRAG_FOLDER / "0123456789abcdef0123456789abcdef" / "Old_01.wav";
  fs::path ended_file = DRAG_FOLDER / "q1w2e3" / "0123456789abcdef0123456789abcdef" / "Old.wav";
  fs::path ended_lock = DRAG_FOLDER / "q1w2e3.lock";
  fs::path other = CACHE / "kept.txt";
  Leftovers() {
    for (const fs::path& file : {drag_file, ended_file}) {
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "an earlier run's sound";
    }
    std::ofstream(ended_lock) << "";
    std::ofstream(other) << "not the drag layer's";
  }
};
// Planted before the program starts in this process.
const Leftovers LEFT;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// The drop target, started by this test and ended by its id.
class DropTarget {
 public:
  explicit DropTarget(const char* wanted = "text/uri-list") {
    char pattern[] = "/tmp/pelvan-drop-XXXXXX";
    folder_ = mkdtemp(pattern);
    const char* argv[] = {PELVAN_DROP_TARGET, folder_.c_str(), wanted, nullptr};
    started_ = g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                             nullptr, nullptr, &pid_, nullptr);
  }
  ~DropTarget() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

  // Where its window is on the screen, once it is shown, moved to the lower right corner
  // where no row is.
  std::optional<Rect> area() const {
    if (!started_ || !window_test::pump_until([&] { return fs::exists(folder_ / "ready"); }))
      return std::nullopt;
    const std::string xid = read_file(folder_ / "ready");
    window_test::run_command({"xdotool", "windowmove", "--sync", xid, "1500", "780"});
    // "X=…", "Y=…", "WIDTH=…", "HEIGHT=…", one a line.
    std::map<std::string, int> geometry;
    std::istringstream lines(
        window_test::run_command({"xdotool", "getwindowgeometry", "--shell", xid}));
    for (std::string line; std::getline(lines, line);) {
      if (const auto eq = line.find('='); eq != std::string::npos)
        geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    if (geometry["WIDTH"] <= 0)
      return std::nullopt;
    return Rect{geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"]};
  }
  const fs::path& folder() const { return folder_; }
  bool has(const char* report) const { return fs::exists(folder_ / report); }
  std::string report(const char* name) const { return read_file(folder_ / name); }

 private:
  fs::path folder_;
  bool started_ = false;
  GPid pid_ = 0;
};

// Runs the main loop until `reached` holds, the pointer stirring at (x, y) meanwhile: a move to
// where it already is makes no event, and a drag and its icon follow only events.
bool stir_until(int x, int y, const std::function<bool()>& reached) {
  int stir = 0;
  return window_test::pump_until([&] {
    window_test::move_pointer_to(x + (++stir % 2), y);
    return reached();
  });
}

// True when a popup of this process covers the point: the icon that a refused drop sends back
// to where its drag began, a step at each event.
bool popup_covers(int x, int y) {
  GList* toplevels = gtk_window_list_toplevels();
  bool covered = false;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    GdkWindow* shown = gtk_widget_get_window(window);
    if (shown == nullptr || !gtk_widget_get_visible(window) ||
        gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP)
      continue;
    Rect area{0, 0, gdk_window_get_width(shown), gdk_window_get_height(shown)};
    gdk_window_get_origin(shown, &area.x, &area.y);
    covered = covered || area.contains(x, y);
  }
  g_list_free(toplevels);
  return covered;
}

// A point on a drag's way, and what must hold there before the drag goes on.
struct Stop {
  std::pair<int, int> at;
  std::function<bool()> reached;
};

// Presses at `from`, moves until `began` says a drag has begun, moves from stop to stop and lets
// go at the last; false (the failure recorded) when a step never came.
bool pointer_drag(std::pair<int, int> from, const std::function<bool()>& began,
                  const std::vector<Stop>& stops) {
  // A press on the last drag's icon would be lost.
  if (!stir_until(from.first, from.second,
                  [&] { return !popup_covers(from.first, from.second); })) {
    ADD_FAILURE() << "the last drag's icon never went";
    return false;
  }
  window_test::move_pointer_to(from.first, from.second);
  window_test::press_pointer(true);
  int x = from.first;
  int y = from.second;
  for (int step = 0; step < 40 && !began(); ++step) {
    x += 4;
    window_test::move_pointer_to(x, y);
    window_test::pump_until(began, std::chrono::seconds(1));
  }
  if (!began()) {
    window_test::press_pointer(false);
    ADD_FAILURE() << "no drag began";
    return false;
  }
  for (const Stop& stop : stops) {
    const auto [to_x, to_y] = stop.at;
    constexpr int STEPS = 20;
    for (int step = 1; step <= STEPS; ++step)
      window_test::move_pointer_to(x + (to_x - x) * step / STEPS, y + (to_y - y) * step / STEPS);
    const bool reached = stir_until(to_x, to_y, stop.reached);
    x = to_x;
    y = to_y;
    if (!reached) {
      window_test::press_pointer(false);
      ADD_FAILURE() << "the drag never got where it should go";
      return false;
    }
  }
  window_test::press_pointer(false);
  return true;
}

// The webview's drag while it runs.
struct DragSeen {
  shell::GObjectPtr<GdkDragContext> context;
  bool ended = false;
  bool running() const { return context && !ended; }
};

class DragOut : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DISPLAY();
    main_ = window_test::open_main_window();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(window_test::pump_until([&] {
      return window_test::loaded(main_->view, test::PAGE_PATH) &&
             js("document.readyState") == "\"complete\"";
    }));
    // The generator without a key: the list is what is dragged from.
    ASSERT_EQ(js("document.getElementById('setup').hidden = true;"
                 " document.getElementById('app').hidden = false; true"),
              "true");
    window_test::run_command(
        {"xdotool", "windowactivate", "--sync", window_test::xid_of(main_->window)});
    if (!watching_) {
      watching_ = true;
      g_signal_connect(main_->view, "drag-begin",
                       G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, DragSeen* seen) {
                         seen->context.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
                         seen->ended = false;
                       }),
                       &seen_);
      g_signal_connect(main_->view, "drag-end",
                       G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, DragSeen* seen) {
                         if (context == seen->context.get())
                           seen->ended = true;
                       }),
                       &seen_);
    }
  }

  std::string js(const std::string& script) { return window_test::eval_js(main_->view, script); }

  // The page's answer to a drag message built from the page expressions in `fields`.
  std::string post(const std::string& fields) {
    return window_test::await_js(
        main_->view, "try { return await window.webkit.messageHandlers.shellDragOut.postMessage({" +
                         fields + "}); } catch (e) { return 'refused: ' + (e.message ?? e); }");
  }

  // A result row for `bytes` made by the page itself; the screen point of its name line.
  std::pair<int, int> add_row(const std::string& bytes, const char* type) {
    const std::string made = window_test::await_js(
        main_->view, "const b = Uint8Array.from(atob('" + shell::base64_encode(bytes) +
                         "'), (c) => c.charCodeAt(0));"
                         " const row = await addResult({blob: new Blob([b],"
                         " {type: '" +
                         type +
                         "'}), note: 'Test'}, 'Tür knallt zu!', 0,"
                         " 'elevenlabs'); window.__dragged = row;"
                         " return true;");
    EXPECT_EQ(made, "true");
    return screen_point_of("window.__dragged.querySelector('b')");
  }

  // The screen point 10 px into the element that `element_js` gives, half way down.
  std::pair<int, int> screen_point_of(const std::string& element_js) {
    const std::string at = js("(() => { const e = " + element_js +
                              "; e.scrollIntoView({block: 'center'});"
                              " const r = e.getBoundingClientRect();"
                              " return Math.round(r.left + 10) + ' ' + Math.round(r.top +"
                              " r.height / 2); })()");
    int page_x = 0;
    int page_y = 0;
    std::istringstream(at.substr(1, at.size() - 2)) >> page_x >> page_y;
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(main_->view), GTK_WIDGET(main_->window), page_x,
                                     page_y, &x, &y);
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(main_->window)), &origin_x, &origin_y);
    return {origin_x + x, origin_y + y};
  }

  // Presses at `from`, moves until the page's drag has begun, moves from stop to stop and lets
  // go at the last; false (the failure recorded) when a step never came.
  bool drag_to(std::pair<int, int> from, const std::vector<Stop>& stops) {
    seen_.context.reset();
    const auto running = [&] { return seen_.running(); };
    std::vector<Stop> while_running;
    for (const Stop& stop : stops)
      while_running.push_back({stop.at, [&] { return seen_.running() && stop.reached(); }});
    if (!pointer_drag(from, running, while_running))
      return false;
    if (!window_test::pump_until([&] { return seen_.ended; })) {
      ADD_FAILURE() << "the drag never ended";
      return false;
    }
    return true;
  }

  static std::pair<int, int> target_point(const Rect& area) {
    return {area.x + area.width / 2, area.y + area.height / 2};
  }

  // Drags from `from` onto the drop target and lets go once it has said it takes the drop;
  // the target's "dropped" report.
  std::string drag(std::pair<int, int> from, const DropTarget& target) {
    const auto area = target.area();
    if (!area) {
      ADD_FAILURE() << "the drop target never showed";
      return {};
    }
    if (area->contains(from.first, from.second)) {
      ADD_FAILURE() << "the drop target covers the row";
      return {};
    }
    const bool dropped = drag_to(from, {{target_point(*area), [&] {
                                           return gdk_drag_context_get_selected_action(
                                                      seen_.context.get()) == GDK_ACTION_COPY;
                                         }}});
    if (!dropped) {
      ADD_FAILURE() << "it was offered:\n" << target.report("offered");
      return {};
    }
    if (!window_test::pump_until([&] { return target.has("dropped"); })) {
      ADD_FAILURE() << "the drop target never reported the drop";
      return {};
    }
    return target.report("dropped");
  }

  window_test::MainWindow* main_ = nullptr;
  static inline DragSeen seen_;
  static inline bool watching_ = false;
};

// Compares without printing kilobytes of binary on a mismatch.
::testing::AssertionResult holds(const fs::path& path, const std::string& want) {
  if (!fs::exists(path))
    return ::testing::AssertionFailure() << path << " does not exist";
  const std::string got = read_file(path);
  if (got != want)
    return ::testing::AssertionFailure()
           << path << " holds " << got.size() << " other bytes, not the " << want.size()
           << " of the sound";
  return ::testing::AssertionSuccess();
}

// The drag files of all runs, as they are now.
std::vector<fs::path> drag_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(DRAG_FOLDER, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file())
      files.push_back(it->path());
  }
  return files;
}

// The folder a drag's token names and what it holds, in any run's part of the drag folder.
std::vector<fs::path> drag_files_of(const std::string& token) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(DRAG_FOLDER, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == token || it->path().parent_path().filename() == token)
      found.push_back(it->path());
  }
  return found;
}

// The file a "text/uri-list" report names, its first and only address.
fs::path dropped_file(const std::string& report) {
  const std::string first = report.substr(0, report.find_first_of("\r\n"));
  gchar* path = g_filename_from_uri(first.c_str(), nullptr, nullptr);
  const shell::GPtr<gchar> owned(path);
  return path ? fs::path(path) : fs::path();
}

void expect_drag_file(const std::string& report, const std::string& name,
                      const std::string& bytes) {
  const fs::path file = dropped_file(report);
  ASSERT_FALSE(file.empty()) << "the drop got no file address:\n" << report;
  EXPECT_EQ(file.filename(), name);
  // <drag folder>/<this run's part>/<the drag's token>/<name>
  EXPECT_EQ(file.parent_path().parent_path().parent_path(), DRAG_FOLDER) << file;
  EXPECT_TRUE(holds(file, bytes));
}

// A file manager asks for the list of files, an editor may ask for text: both get the file.
TEST_F(DragOut, ResultRowsGiveAnotherProgramTheirSoundAsAFile) {
  struct Case {
    const char* sound;
    const char* type;
    const char* name;  // the page's base name and extension for its row
    const char* wanted;
  };
  const Case cases[] = {
      {"tone.wav", "audio/wav", "Pelvan_SFX_Tur_knallt_zu_01.wav", "text/uri-list"},
      {"tone.mp3", "audio/mpeg", "Pelvan_SFX_Tur_knallt_zu_02.mp3", "text/uri-list"},
      {"tone.wav", "audio/wav", "Pelvan_SFX_Tur_knallt_zu_03.wav", "text/plain;charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + c.wanted);
    const std::string bytes = fixture(c.sound);
    ASSERT_FALSE(bytes.empty());
    const auto from = add_row(bytes, c.type);
    DropTarget target(c.wanted);
    expect_drag_file(drag(from, target), c.name, bytes);
  }
}

// The name the page hands over is made safe, and the file is whole when the drop reads it,
// however late the page has the bytes: here they come only after the drop has asked for them.
TEST_F(DragOut, AnUnsafeNameStaysInTheFolderAndALateSoundIsWaitedFor) {
  DropTarget target;
  const std::string bytes = fixture("tone.wav");
  const fs::path dropping = target.folder() / "dropping";
  test::TestServer server(test::TestServer::Tls::off, [&](httplib::Server& routes) {
    routes.Get("/late.wav", [&, dropping](const httplib::Request&, httplib::Response& response) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!fs::exists(dropping) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      response.set_header("Access-Control-Allow-Origin", "*");
      response.set_content(bytes, "audio/wav");
    });
  });
  ASSERT_EQ(js("(() => { const e = document.createElement('div'); e.id = 'unsafe';"
               " e.textContent = 'unsafe'; e.draggable = true; e.style.padding = '20px';"
               " e.addEventListener('dragstart', (ev) => ev.dataTransfer.setData('DownloadURL',"
               " 'audio/wav:../x/..\\u202Eevil.wav:" +
               server.base() +
               "/late.wav')); document.getElementById('res').prepend(e); return true; })()"),
            "true");
  const std::string report = drag(screen_point_of("document.getElementById('unsafe')"), target);
  expect_drag_file(report, "_x_.._evil.wav", bytes);
}

// The shell's limit on a drag message, lowered while this lives.
class DragDataLimit {
 public:
  DragDataLimit(const shell::AppHandle& app, std::size_t limit)
      : app_(app), before_(shell::set_drag_data_limit(app, limit)) {}
  ~DragDataLimit() { shell::set_drag_data_limit(app_, before_); }
  DragDataLimit(const DragDataLimit&) = delete;
  DragDataLimit& operator=(const DragDataLimit&) = delete;

 private:
  shell::AppHandle app_;
  std::size_t before_;
};

// A sound too large for the shell gets no file, and a drop that waits for it ends with nothing
// as soon as the shell has refused it, not when its wait runs out: no later than a drop of a
// sound the shell takes, give or take a generous margin.
TEST_F(DragOut, ADropOfASoundTooLargeEndsAtOnceWithNothing) {
  const std::string bytes = fixture("tone.wav");
  ASSERT_FALSE(bytes.empty());
  struct Drop {
    std::string report;
    std::chrono::duration<double> wait{};  // from the drop until its data came
  };
  const auto drop_row = [&] {
    const auto from = add_row(bytes, "audio/wav");
    DropTarget target;
    Drop drop{drag(from, target)};
    if (target.has("dropping") && target.has("dropped"))
      drop.wait = fs::last_write_time(target.folder() / "dropped") -
                  fs::last_write_time(target.folder() / "dropping");
    return drop;
  };
  const Drop taken = drop_row();
  ASSERT_TRUE(holds(dropped_file(taken.report), bytes)) << taken.report;

  const std::size_t files_before = drag_files().size();
  const Drop refused = [&] {
    // Its base64 text is a third longer than the sound.
    const DragDataLimit limit(main_->app.handle(), bytes.size());
    return drop_row();
  }();
  EXPECT_THAT(refused.report, ::testing::StartsWith("no text/uri-list"));
  EXPECT_EQ(drag_files().size(), files_before);
  // Generous: the wait for the file lasts 15 s when nothing ends it.
  EXPECT_LT(refused.wait.count(), taken.wait.count() + 7)
      << "a drop of a sound that was taken waited " << taken.wait.count() << " s";
}

// The page's own description field is no drop target for the drag's file: a row dropped there
// leaves it as it was, so no cache address can end up in a request to the service. The drag
// first goes out of the window until its file is there, then comes back, as a user who
// changes their mind does; the view asks for the drag's data again when it comes back.
TEST_F(DragOut, ARowDroppedOnTheDescriptionFieldChangesNothing) {
  const std::string bytes = fixture("tone.wav");
  ASSERT_EQ(js("(() => { const q = document.getElementById('q'); q.value = 'Tür knallt zu';"
               " window.__overField = false;"
               " q.addEventListener('dragover', () => { window.__overField = true; });"
               " return true; })()"),
            "true");
  for (int drop = 1; drop <= 2; ++drop) {
    SCOPED_TRACE("drop " + std::to_string(drop));
    DropTarget elsewhere;
    const auto area = elsewhere.area();
    ASSERT_TRUE(area) << "the drop target never showed";
    add_row(bytes, "audio/wav");
    const auto field = screen_point_of("document.getElementById('q')");
    const auto row = screen_point_of("window.__dragged.querySelector('b')");
    ASSERT_EQ(screen_point_of("document.getElementById('q')"), field)
        << "the field and the row are not on the screen together";
    const std::size_t files_before = drag_files().size();
    ASSERT_TRUE(drag_to(
        row, {{target_point(*area),
               [&] { return elsewhere.has("offered") && drag_files().size() > files_before; }},
              {field, [&] { return js("window.__overField") == "true"; }}}));
    // A page script runs after the drop's own work in the page.
    EXPECT_EQ(window_test::await_js(
                  main_->view,
                  "await new Promise((done) => requestAnimationFrame(() => setTimeout(done)));"
                  " return document.getElementById('q').value;"),
              "\"Tür knallt zu\"");
    js("window.__overField = false; true");
  }
}

// Only base64 text is a file's bytes: anything else is an error for the page, and no folder
// or file is made for its drag.
TEST_F(DragOut, DataThatIsNotBase64IsRefusedAndWritesNothing) {
  const std::string key = shell::invoke_key_text(main_->app.handle());
  struct Case {
    const char* data;
    const char* written;  // nullptr: refused
  };
  const Case cases[] = {
      {"!!!!", nullptr},
      {"====", nullptr},
      {"QUJD!", nullptr},
      {"QQ", nullptr},
      {"Q===", nullptr},
      {"QQ=A", nullptr},
      {"QU JD", nullptr},
      {"QUJD\\n", nullptr},
      {"QQ==QUJD", nullptr},
      {"QUJD====", nullptr},
      {"QUJD", "ABC"},
      {"QQ==", "A"},
      {"", ""},
  };
  int drag = 0x100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    std::ostringstream token;
    token << std::hex << std::setw(32) << std::setfill('0') << ++drag;
    const std::string answer = post("key: '" + key + "', token: '" + token.str() +
                                    "', name: 'x.wav', data: '" + c.data + "'");
    if (c.written) {
      EXPECT_EQ(answer, "true");
      const auto written = drag_files_of(token.str());
      ASSERT_EQ(written.size(), 2u);
      EXPECT_EQ(read_file(written.back()), c.written);
    } else {
      EXPECT_THAT(answer, ::testing::StartsWith("\"refused: "));
      EXPECT_THAT(drag_files_of(token.str()), ::testing::IsEmpty());
    }
  }
}

// A copy of the program whose page is one big draggable sound that its server holds back, and
// that closes its window when the test says so.
class HeldBackSound {
 public:
  HeldBackSound()
      : server_(test::TestServer::Tls::off,
                [this](httplib::Server& routes) {
                  const auto flag = [](std::atomic<bool>& set) {
                    return [&set](const httplib::Request&, httplib::Response& response) {
                      set = true;
                      response.set_header("Access-Control-Allow-Origin", "*");
                    };
                  };
                  const auto after = [](std::atomic<bool>& flag, const char* body) {
                    return [&flag, body](const httplib::Request&, httplib::Response& response) {
                      const auto limit =
                          std::chrono::steady_clock::now() + std::chrono::seconds(120);
                      while (!flag && std::chrono::steady_clock::now() < limit)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      response.set_header("Access-Control-Allow-Origin", "*");
                      response.set_content(body, "audio/wav");
                    };
                  };
                  routes.Get("/ready", flag(ready_));
                  routes.Get("/dragging", flag(dragging_));
                  routes.Get("/close", after(close_, ""));
                  routes.Get("/held.wav", after(release_, "RIFF"));
                }),
        copy_("const base = '" + server_.base() + "';" + R"js(
          const e = document.createElement('div');
          e.draggable = true;
          e.style.cssText = 'position: fixed; inset: 0; z-index: 2147483647; background: #345';
          e.addEventListener('dragstart', (ev) => {
            ev.dataTransfer.setData('DownloadURL', 'audio/wav:held.wav:' + base + '/held.wav');
            fetch(base + '/dragging');
          });
          document.body.append(e);
          await fetch(base + '/ready');
          await fetch(base + '/close');
          return true;)js") {}
  ~HeldBackSound() {
    close_ = true;
    release_ = true;
  }

  ProgramCopy& copy() { return copy_; }
  bool ready() {
    return window_test::pump_until([&] { return ready_.load(); }, PROGRAM_LIMIT);
  }
  bool dragging() const { return dragging_; }
  // Closes the window as its user does; the time from then until the process has ended with
  // status 0, nothing when it did not.
  std::optional<std::chrono::duration<double>> close() {
    close_ = true;
    return copy_.time_to_end();
  }

 private:
  std::atomic<bool> ready_ = false;
  std::atomic<bool> dragging_ = false;
  std::atomic<bool> close_ = false;
  std::atomic<bool> release_ = false;
  test::TestServer server_;
  ProgramCopy copy_;
};

// Closing the window while another program's drop waits for the sound ends the wait: the
// process ends as soon as on any other close.
TEST_F(DragOut, ClosingTheWindowWhileADropWaitsEndsTheProcessAtOnce) {
  HeldBackSound plain;
  ASSERT_TRUE(plain.ready());
  const auto usual = plain.close();
  ASSERT_TRUE(usual) << "a plain close did not end the process with status 0";

  // This test's own window is out of the way; the next test's start brings it back.
  window_test::run_command(
      {"xdotool", "windowminimize", "--sync", window_test::xid_of(main_->window)});
  DropTarget target;
  const auto area = target.area();
  ASSERT_TRUE(area) << "the drop target never showed";
  HeldBackSound held;
  ASSERT_TRUE(held.ready());
  const std::string xid = held.copy().window();
  ASSERT_FALSE(xid.empty()) << "the copy's window never showed";
  window_test::run_command({"xdotool", "windowactivate", "--sync", xid});
  // The copy's page fills its window; the drop target stays above it.
  ASSERT_TRUE(pointer_drag({area->x / 2, area->y / 2}, [&] { return held.dragging(); },
                           {{target_point(*area), [&] { return target.has("answered"); }}}));
  ASSERT_TRUE(window_test::pump_until([&] { return target.has("dropping"); }))
      << "the drop never came";

  const auto waiting = held.close();
  ASSERT_TRUE(waiting) << "the process did not end with status 0";
  // Generous: the wait for the file lasts 15 s when nothing ends it.
  EXPECT_LT(waiting->count(), usual->count() + 7)
      << "a plain close took " << usual->count() << " s";
  EXPECT_TRUE(window_test::pump_until([&] { return target.has("dropped"); }));
  EXPECT_THAT(target.report("dropped"), ::testing::StartsWith("no text/uri-list"));
  EXPECT_THAT(held.copy().errors(), ::testing::Not(::testing::HasSubstr("GLib-GObject-WARNING")));
}

// A second copy of the program started while this one runs leaves this one's drag files
// alone: an editor may still refer to a file dropped a moment ago. Names in the drag folder
// that only end like a lock's change nothing of that, and both copies' drags get files.
TEST_F(DragOut, ASecondRunningCopyKeepsTheFirstsFiles) {
  const std::string key = shell::invoke_key_text(main_->app.handle());
  const auto post_bytes = [&](const std::string& token) {
    return post("key: '" + key + "', token: '" + token + "', name: 'x.wav', data: btoa('bytes')");
  };
  const std::string token = "00000000000000000000000000000200";
  ASSERT_EQ(post_bytes(token), "true");
  const auto mine = drag_files_of(token);
  ASSERT_EQ(mine.size(), 2u);
  const fs::path lock = mine.back().parent_path().parent_path().string() + ".lock";
  ASSERT_TRUE(fs::exists(lock));
  const std::vector<fs::path> strays = {DRAG_FOLDER / ".lock", DRAG_FOLDER / "..lock",
                                        DRAG_FOLDER / "...lock", lock.string() + ".lock"};
  for (const fs::path& stray : strays)
    std::ofstream(stray) << "";

  ProgramCopy second("return Boolean(window.webkit.messageHandlers.shellDragOut);");
  ASSERT_TRUE(second.ended());
  EXPECT_EQ(second.result(), "true") << "the second copy's drags get no files:\n"
                                     << second.errors();
  EXPECT_EQ(read_file(mine.back()), "bytes") << mine.back() << " is gone";
  EXPECT_TRUE(fs::exists(lock)) << "this copy's lock is gone";
  EXPECT_TRUE(fs::exists(LEFT.other)) << "the start removed more than the drag files";
  for (const fs::path& stray : strays) {
    EXPECT_TRUE(fs::exists(stray)) << stray << " is gone";
    fs::remove(stray);
  }
  EXPECT_EQ(post_bytes("00000000000000000000000000000201"), "true");
}

TEST_F(DragOut, FilesOfAnEarlierRunAreGoneAfterTheStart) {
  EXPECT_FALSE(fs::exists(LEFT.drag_file));
  EXPECT_FALSE(fs::exists(LEFT.drag_file.parent_path()));
  EXPECT_FALSE(fs::exists(LEFT.ended_file.parent_path().parent_path()));
  EXPECT_FALSE(fs::exists(LEFT.ended_lock));
  EXPECT_TRUE(fs::exists(LEFT.other)) << "the start removed more than the drag files";
}

}  // namespace

// A message reaches the drag folder only with the run's key and from the program's own page;
// it runs last, since it takes the window to another document and back.
TEST_F(DragOut, OnlyThePagesOwnMessagesWriteFiles) {
  const std::string key = shell::invoke_key_text(main_->app.handle());
  const auto post = [&](const std::string& token, const std::string& with_key) {
    return window_test::await_js(
        main_->view,
        "try { return await window.webkit.messageHandlers.shellDragOut.postMessage("
        "{key: '" +
            with_key + "', token: '" + token +
            "', name: 'x.wav', data: btoa('bytes')}); }"
            " catch (e) { return 'refused: ' + (e.message ?? e); }");
  };
  const std::string refused_key = "00000000000000000000000000000001";
  const std::string taken = "00000000000000000000000000000002";
  const std::string elsewhere = "00000000000000000000000000000003";
  EXPECT_THAT(post(refused_key, std::string(32, '0')), ::testing::StartsWith("\"refused: "));
  EXPECT_EQ(post(taken, key), "true");
  const auto written = drag_files_of(taken);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(read_file(written.back()), "bytes");

  const test::TestServer elsewhere_server(test::TestServer::Tls::off, [](httplib::Server& routes) {
    routes.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>elsewhere</title><p>elsewhere</p>", "text/html");
    });
  });
  // "localhost": a local host to the navigation rules, another origin to the page.
  const std::string base = elsewhere_server.base();
  const std::string address = "http://localhost" + base.substr(base.rfind(':')) + "/";
  webkit_web_view_load_uri(main_->view, address.c_str());
  const bool arrived =
      window_test::pump_until([&] { return window_test::loaded(main_->view, address); });
  if (arrived) {
    // Even a document that somehow held the run's key writes nothing.
    EXPECT_THAT(post(elsewhere, key), ::testing::StartsWith("\"refused: "));
  }
  ASSERT_TRUE(arrived) << "the webview never showed " << address;
  webkit_web_view_load_uri(main_->view, std::string(test::PAGE_URL).c_str());
  EXPECT_TRUE(
      window_test::pump_until([&] { return window_test::loaded(main_->view, test::PAGE_PATH); }));

  EXPECT_THAT(drag_files_of(refused_key), ::testing::IsEmpty());
  EXPECT_THAT(drag_files_of(elsewhere), ::testing::IsEmpty());
}
