/*
 * Checks the files written for dragging out of the program and the clean-up of what earlier runs
 * left. DragRun::start() gives a run its own part of the drag folder with a lock file beside it,
 * and sweeps away parts that no living run holds; write_drag_file() then puts one file into a
 * folder named by the drag's token inside that part. A run lasts as long as its DragRun object, so
 * the tests end one by letting it go out of scope.
 */
#include "shell/drag_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using shell::DragRun;
using shell::is_drag_token;
using shell::write_drag_file;

namespace {

// A well-formed token; it also names the folder that stands for the earlier layout.
constexpr char TOKEN[] = "0123456789abcdef0123456789abcdef";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Permission bits only, and 0 when the path cannot be read, which matches none of the modes
// expected here.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class DragFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelvan-drag-XXXXXX";
    root_ = mkdtemp(pattern);
    // Not created here, so the first start has to make both levels.
    folder_ = root_ / "cache" / "drag-out";
  }
  void TearDown() override {
    // Taking the error code keeps a failed removal from throwing out of the tear-down.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
  fs::path folder_;
};

TEST(DragToken, IsThirtyTwoLowerCaseHexDigits) {
  EXPECT_TRUE(is_drag_token(TOKEN));
  // Besides wrong lengths, upper case and a "g", two texts of the right length hold slashes: the
  // digits must be checked too, or a token could lead out of the folder.
  for (const std::string token :
       {"", "0123456789abcdef", "0123456789ABCDEF0123456789abcdef",
        "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0",
        "../../../../../../../../../../x/", "0123456789abcdef0123456789abcde/"}) {
    EXPECT_FALSE(is_drag_token(token)) << token;
  }
}

// A run that has ended and one that goes on, each with a drag file in its part.
struct TwoRuns {
  // A path only. The part may be gone once start_two_runs() returns, because the second start
  // follows the end of this run.
  fs::path ended_part;
  // Keeps the second run alive for as long as this struct lives; optional, so that it can be
  // filled in later.
  std::optional<DragRun> held;
  fs::path held_file;
};

// Fills a parameter because ASSERT macros need a function that returns void. They leave this
// function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void start_two_runs(const fs::path& folder, TwoRuns& runs) {
  {
    // The block ends this run before the next one starts.
    const auto ended = DragRun::start(folder);
    ASSERT_TRUE(ended) << ended.error().message;
    runs.ended_part = ended->folder();
    ASSERT_TRUE(write_drag_file(runs.ended_part, TOKEN, "ended.wav", "ended"));
  }
  auto held = DragRun::start(folder);
  ASSERT_TRUE(held) << held.error().message;
  runs.held.emplace(std::move(*held));
  const auto file = write_drag_file(runs.held->folder(), TOKEN, "held.wav", "held");
  ASSERT_TRUE(file);
  runs.held_file = *file;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::ranges::sort(names);
  return names;
}

// A start removes what ended runs and the earlier one-folder layout left, never what a running
// copy holds, and follows no link out of the folder.
TEST_F(DragFolder, AStartRemovesWhatNoRunningCopyHoldsAndTouchesNothingOutside) {
  const fs::path outside = root_ / "elsewhere";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.wav") << "not a drag file";
  fs::create_directories(folder_ / TOKEN);
  std::ofstream(folder_ / TOKEN / "old.wav") << "an earlier layout's";
  fs::create_directory_symlink(outside, folder_ / "link");
  // Has the shape of a lock, six characters and the suffix, but is a link: the link itself may be
  // removed, its target must stay.
  fs::create_symlink(outside / "keep.wav", folder_ / "linked.lock");
  std::ofstream(folder_ / "stray.txt") << "stray";
  TwoRuns runs;
  ASSERT_NO_FATAL_FAILURE(start_two_runs(folder_, runs));
  const auto& held = runs.held;
  ::chmod(folder_.c_str(), 0755);

  // The mode was loosened to 0755 just before, so this start also has to bring an existing folder
  // back to 0700.
  const auto next = DragRun::start(folder_);
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(read_file(runs.held_file), "held") << "a running copy's file was removed";
  EXPECT_FALSE(fs::exists(runs.ended_part)) << "an ended run's part was kept";
  EXPECT_NE(next->folder(), held->folder());
  EXPECT_EQ(next->folder().parent_path(), folder_);
  // The link and the stray file are not of the shapes a start makes: they stay.
  std::vector<std::string> kept = {"link",
                                   "stray.txt",
                                   held->folder().filename().string(),
                                   held->folder().filename().string() + ".lock",
                                   next->folder().filename().string(),
                                   next->folder().filename().string() + ".lock"};
  std::ranges::sort(kept);
  // Comparing the full listing also shows that the earlier layout's folder and "linked.lock" are
  // gone.
  EXPECT_EQ(names_in(folder_), kept);
  EXPECT_TRUE(fs::is_empty(next->folder()));
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_EQ(mode_of(next->folder()), 0700u);
  EXPECT_EQ(read_file(outside / "keep.wav"), "not a drag file") << "a link was followed";

  // A folder that is not there yet is made.
  fs::remove_all(folder_.parent_path());
  // The parent went too, along with the part that runs.held still refers to; a start must cope
  // with that and make both levels again.
  const auto fresh = DragRun::start(folder_);
  ASSERT_TRUE(fresh) << fresh.error().message;
  EXPECT_TRUE(fs::is_directory(fresh->folder()));
  EXPECT_EQ(mode_of(folder_), 0700u);
}

// A start touches only what has the shape of a run's part ("XXXXXX" as g_mkstemp_full fills
// it) or its lock, and of the earlier layout's drag folders: whatever else lies in the drag
// folder, a running copy keeps its part and its lock, and nothing beside the folder goes.
TEST_F(DragFolder, AStartTouchesOnlyTheEntriesOfItsOwnShape) {
  const fs::path outside = root_ / "elsewhere" / "keep.wav";
  fs::create_directories(outside.parent_path());
  std::ofstream(outside) << "not a drag file";
  const auto file = [](const fs::path& path) {
    std::ofstream(path) << "planted";
    return path;
  };
  // The file inside makes the folder one that a plain rmdir would refuse, so a sweep has to remove
  // the content as well.
  const auto filled_folder = [&](const fs::path& path) {
    fs::create_directory(path);
    file(path / "x.wav");
    return path;
  };
  struct Case {
    const char* what;
    // Makes the entry in the drag folder, beside the part a running copy holds.
    std::function<fs::path(const fs::path& folder, const fs::path& held)> plant;
    // Whether the entry must still be there after the next start.
    bool kept;
  };
  // The first rows are traps for code that takes a name without ".lock" as the part to remove.
  // "..lock" would leave ".", the drag folder itself, "...lock" would leave "..", its parent, and
  // a running copy's lock with a second suffix would leave that very lock. Such names must be
  // turned down by their shape, before a path is built from them.
  const Case cases[] = {
      {"a lock's suffix alone",
       [&](const fs::path& folder, const fs::path&) { return file(folder / ".lock"); }, true},
      {"the folder's own name as a lock",
       [&](const fs::path& folder, const fs::path&) { return file(folder / "..lock"); }, true},
      {"the folder above as a lock",
       [&](const fs::path& folder, const fs::path&) { return file(folder / "...lock"); }, true},
      {"a running copy's lock as a lock",
       [&](const fs::path& folder, const fs::path& held) {
         return file(folder / (held.filename().string() + ".lock.lock"));
       },
       true},
      {"a user's file",
       [&](const fs::path& folder, const fs::path&) { return file(folder / "notes.txt"); }, true},
      {"a folder of seven letters",
       [&](const fs::path& folder, const fs::path&) { return filled_folder(folder / "Ab3dE9x"); },
       true},
      {"a link to a folder outside",
       [&](const fs::path& folder, const fs::path&) {
         fs::create_directory_symlink(outside.parent_path(), folder / "link");
         return folder / "link";
       },
       true},
      {"a link under a lock's name",
       [&](const fs::path& folder, const fs::path&) {
         // Shaped like a lock, so it is removed, but as a link: "outside" has to survive, which is
         // checked after each case.
         fs::create_symlink(outside, folder / "l1nked.lock");
         return folder / "l1nked.lock";
       },
       false},
      {"a part without a lock",
       [&](const fs::path& folder, const fs::path&) { return filled_folder(folder / "Ab3dE9"); },
       false},
      {"a drag folder of the earlier layout",
       [&](const fs::path& folder, const fs::path&) { return filled_folder(folder / TOKEN); },
       false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A numbered folder for each case, so nothing planted for one is met by another.
    const fs::path cache = root_ / std::to_string(++number) / "cache";
    const fs::path folder = cache / "drag-out";
    TwoRuns runs;
    ASSERT_NO_FATAL_FAILURE(start_two_runs(folder, runs));
    const fs::path held = runs.held->folder();
    const fs::path beside = file(cache / "beside.txt");
    // Planted after both runs have started, so the start below is the first to meet it.
    const fs::path planted = c.plant(folder, held);

    const auto next = DragRun::start(folder);
    EXPECT_TRUE(next) << next.error().message;
    EXPECT_EQ(read_file(runs.held_file), "held") << "a running copy's file was removed";
    EXPECT_TRUE(fs::exists(held.string() + ".lock")) << "a running copy's lock went";
    EXPECT_FALSE(fs::exists(runs.ended_part)) << "an ended run's part was kept";
    EXPECT_FALSE(fs::exists(runs.ended_part.string() + ".lock")) << "an ended run's lock was kept";
    EXPECT_TRUE(fs::exists(beside)) << "a file beside the drag folder went";
    EXPECT_EQ(read_file(outside), "not a drag file") << "a link was followed";
    // symlink_status looks at the link and not at its target, so a link left dangling would still
    // count as kept.
    EXPECT_EQ(fs::exists(fs::symlink_status(planted)), c.kept) << planted;
  }
}

// Copies that start and end at the same time keep what the running ones hold.
TEST_F(DragFolder, CopiesStartingTogetherKeepEachOthersFiles) {
  constexpr int COPIES = 4;
  constexpr int RUNS = 24;
  // One element for each thread, sized before the threads start. No two threads touch the same
  // element, so no mutex is needed.
  std::vector<std::vector<std::pair<DragRun, fs::path>>> held(COPIES);
  std::vector<std::string> failures(COPIES);
  {
    // The threads are joined where this block ends, which is before the results are read.
    std::vector<std::jthread> copies;
    for (int copy = 0; copy < COPIES; ++copy) {
      // The copy number is captured by value, as the loop changes it while the thread runs.
      copies.emplace_back([&, copy] {
        for (int run = 0; run < RUNS; ++run) {
          auto started = DragRun::start(folder_);
          // A failed start is passed on as the file's error, so one check covers both steps.
          auto file = started ? write_drag_file(started->folder(), TOKEN, "x.wav", "x")
                              : std::unexpected(started.error());
          if (!file) {
            failures[copy] = file.error().message;
            return;
          }
          // Every other run ends at once.
          if (run % 2 == 0)
            held[copy].emplace_back(std::move(*started), *file);
        }
      });
    }
  }
  for (int copy = 0; copy < COPIES; ++copy) {
    EXPECT_EQ(failures[copy], "");
    // The runs are still held here, 12 for each copy, so none of the 84 later or parallel starts
    // of the others may have removed a file.
    for (const auto& [run, file] : held[copy])
      EXPECT_EQ(read_file(file), "x") << file;
  }
}

TEST_F(DragFolder, WritesTheBytesUnderTheSafeNameInTheDragsOwnFolder) {
  const auto run = DragRun::start(folder_);
  ASSERT_TRUE(run);
  const fs::path& part = run->folder();
  // The explicit length keeps the NULs, and the last byte is not valid UTF-8: content must be
  // written as it is.
  const std::string bytes("RIFF\0\0\0\0WAVE\xff", 13);
  struct Case {
    const char* token;
    std::string name;
    const char* written;
  };
  // A different token for each row, since a token can be used once. The second name loses its
  // leading dots after the separators and U+202E have become "_".
  const Case cases[] = {
      {"00000000000000000000000000000001", "Pelvan_SFX_Tur_knallt_zu_01.wav",
       "Pelvan_SFX_Tur_knallt_zu_01.wav"},
      {"00000000000000000000000000000002", "../x/..\u202Eevil.wav", "_x_.._evil.wav"},
      {"00000000000000000000000000000003", "..", "download"},
      {"00000000000000000000000000000004", "/etc/passwd", "_etc_passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = write_drag_file(part, c.token, c.name, bytes);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(*file, part / c.token / c.written);
    EXPECT_EQ(mode_of(part / c.token), 0700u);
    EXPECT_EQ(read_file(*file), bytes);
    // Nothing else: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(part / c.token), {}), 1);
  }
}

TEST_F(DragFolder, ATokenIsWrittenOnceAndOnlyInsideTheFolder) {
  const auto run = DragRun::start(folder_);
  ASSERT_TRUE(run);
  const fs::path& part = run->folder();
  ASSERT_TRUE(write_drag_file(part, TOKEN, "first.wav", "first"));
  // The same token and name once more: the call fails and the first content stays.
  const auto again = write_drag_file(part, TOKEN, "first.wav", "second");
  EXPECT_FALSE(again);
  EXPECT_EQ(read_file(part / TOKEN / "first.wav"), "first");

  for (const char* token : {"..", "../escape", "", "ABCDEF0123456789abcdef0123456789"}) {
    SCOPED_TRACE(token);
    const auto refused = write_drag_file(part, token, "x.wav", "x");
    ASSERT_FALSE(refused);
    // The error kind tells a malformed token from a failure of the file system.
    EXPECT_EQ(refused.error().kind, shell::ErrorKind::invalid_arguments);
  }
  // Refused tokens leave no folder behind. "../escape" would have landed in the drag folder, which
  // the count of two below rules out.
  EXPECT_EQ(names_in(part), std::vector<std::string>{TOKEN});
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 2);  // the part and its lock
  // Nothing was written higher up either: "cache" is still alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);
}

}  // namespace
