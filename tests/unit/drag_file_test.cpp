#include "shell/drag_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using shell::clear_drag_folder;
using shell::is_drag_token;
using shell::write_drag_file;

namespace {

constexpr char TOKEN[] = "0123456789abcdef0123456789abcdef";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class DragFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelvan-drag-XXXXXX";
    root_ = mkdtemp(pattern);
    folder_ = root_ / "cache" / "drag-out";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
  fs::path folder_;
};

TEST(DragToken, IsThirtyTwoLowerCaseHexDigits) {
  EXPECT_TRUE(is_drag_token(TOKEN));
  for (const std::string token :
       {"", "0123456789abcdef", "0123456789ABCDEF0123456789abcdef",
        "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0",
        "../../../../../../../../../../x/", "0123456789abcdef0123456789abcde/"}) {
    EXPECT_FALSE(is_drag_token(token)) << token;
  }
}

TEST_F(DragFolder, AStartLeavesItEmptyAndPrivateAndTouchesNothingOutside) {
  const fs::path outside = root_ / "elsewhere";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.wav") << "not a drag file";
  fs::create_directories(folder_ / TOKEN);
  std::ofstream(folder_ / TOKEN / "old.wav") << "an earlier run's";
  fs::create_directory_symlink(outside, folder_ / "link");
  ::chmod(folder_.c_str(), 0755);

  ASSERT_TRUE(clear_drag_folder(folder_));
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_TRUE(fs::is_empty(folder_));
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_EQ(read_file(outside / "keep.wav"), "not a drag file") << "a link was followed";

  // A folder that is not there yet is made.
  fs::remove_all(folder_.parent_path());
  ASSERT_TRUE(clear_drag_folder(folder_));
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(DragFolder, WritesTheBytesUnderTheSafeNameInTheDragsOwnFolder) {
  ASSERT_TRUE(clear_drag_folder(folder_));
  const std::string bytes("RIFF\0\0\0\0WAVE\xff", 13);
  struct Case {
    const char* token;
    std::string name;
    const char* written;
  };
  const Case cases[] = {
      {"00000000000000000000000000000001", "Pelvan_SFX_Tur_knallt_zu_01.wav",
       "Pelvan_SFX_Tur_knallt_zu_01.wav"},
      {"00000000000000000000000000000002", "../x/..\u202Eevil.wav", "_x_.._evil.wav"},
      {"00000000000000000000000000000003", "..", "download"},
      {"00000000000000000000000000000004", "/etc/passwd", "_etc_passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = write_drag_file(folder_, c.token, c.name, bytes);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(*file, folder_ / c.token / c.written);
    EXPECT_EQ(mode_of(folder_ / c.token), 0700u);
    EXPECT_EQ(read_file(*file), bytes);
    // Nothing else: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / c.token), {}), 1);
  }
}

TEST_F(DragFolder, ATokenIsWrittenOnceAndOnlyInsideTheFolder) {
  ASSERT_TRUE(clear_drag_folder(folder_));
  ASSERT_TRUE(write_drag_file(folder_, TOKEN, "first.wav", "first"));
  const auto again = write_drag_file(folder_, TOKEN, "first.wav", "second");
  EXPECT_FALSE(again);
  EXPECT_EQ(read_file(folder_ / TOKEN / "first.wav"), "first");

  for (const char* token : {"..", "../escape", "", "ABCDEF0123456789abcdef0123456789"}) {
    SCOPED_TRACE(token);
    const auto refused = write_drag_file(folder_, token, "x.wav", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, shell::ErrorKind::invalid_arguments);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);
}

}  // namespace
