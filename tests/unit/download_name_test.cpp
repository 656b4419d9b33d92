#include "shell/download_name.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using shell::MAX_DOWNLOAD_NAME;
using shell::numbered_name;
using shell::reserve_download_path;
using shell::safe_download_name;

namespace {

struct NameCase {
  std::string suggested;
  std::string safe;
};

TEST(SafeDownloadName, KeepsOrdinaryNamesAndDefusesTheRest) {
  const NameCase cases[] = {
      {"Pelvan_SFX_Tur_knallt_zu_01.wav", "Pelvan_SFX_Tur_knallt_zu_01.wav"},
      {"Tür knallt zu.mp3", "Tür knallt zu.mp3"},
      {"../../.bashrc", "_.._.bashrc"},
      {"..", "download"},
      {".", "download"},
      {" . ", "download"},
      {"", "download"},
      {"/etc/passwd", "_etc_passwd"},
      {"..\\..\\win.ini", "_.._win.ini"},
      {".hidden", "hidden"},
      {"name.", "name"},
      {"a..b.wav", "a..b.wav"},
      {std::string("nul\0byte.wav", 12), "nul_byte.wav"},
      {"tab\there\n.wav", "tab_here_.wav"},
      {"bad\xff.wav", "bad\xEF\xBF\xBD.wav"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(safe_download_name(c.suggested), c.safe) << c.suggested;
}

TEST(SafeDownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  const std::string ue = "\xC3\xBC";  // ü, two bytes
  std::string stem;
  for (int i = 0; i < 200; ++i)
    stem += ue;
  const std::string safe = safe_download_name(stem + ".wav");
  EXPECT_LE(safe.size(), MAX_DOWNLOAD_NAME);
  ASSERT_GE(safe.size(), 4u);
  EXPECT_EQ(safe.substr(safe.size() - 4), ".wav");
  // Only whole ü before the extension.
  EXPECT_EQ((safe.size() - 4) % 2, 0u);
  EXPECT_EQ(safe.substr(0, safe.size() - 4), stem.substr(0, safe.size() - 4));

  const std::string long_ext = "x." + std::string(300, 'e');
  EXPECT_EQ(safe_download_name(long_ext).size(), MAX_DOWNLOAD_NAME);
}

struct NumberCase {
  std::string name;
  unsigned n;
  std::string numbered;
};

TEST(NumberedName, PutsTheNumberBeforeTheExtension) {
  const NumberCase cases[] = {
      {"Pelvan_SFX_Tur_knallt_zu_01.wav", 0, "Pelvan_SFX_Tur_knallt_zu_01.wav"},
      {"Pelvan_SFX_Tur_knallt_zu_01.wav", 1, "Pelvan_SFX_Tur_knallt_zu_01 (1).wav"},
      {"Pelvan_SFX_Tur_knallt_zu_01.wav", 12, "Pelvan_SFX_Tur_knallt_zu_01 (12).wav"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 3, "README (3)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numbered_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
}

class ReserveDownloadPath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pelvan-dl-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(ReserveDownloadPath, TakesTheFirstFreeNameAndLeavesExistingFilesAlone) {
  const fs::path dir = root_ / "Downloads";
  const auto first = reserve_download_path(dir, "a.wav");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, dir / "a.wav");
  EXPECT_TRUE(fs::is_regular_file(*first));
  EXPECT_EQ(fs::file_size(*first), 0u);
  write(*first, "first");
  write(dir / "a (2).wav", "someone else's");

  const auto second = reserve_download_path(dir, "a.wav");
  const auto third = reserve_download_path(dir, "a.wav");
  ASSERT_TRUE(second && third);
  EXPECT_EQ(*second, dir / "a (1).wav");
  EXPECT_EQ(*third, dir / "a (3).wav");
  EXPECT_EQ(read(dir / "a.wav"), "first");
  EXPECT_EQ(read(dir / "a (2).wav"), "someone else's");
}

TEST_F(ReserveDownloadPath, ALinkUnderTheNameIsAClashNotATarget) {
  const fs::path dir = root_ / "Downloads";
  fs::create_directories(dir);
  const fs::path outside = root_ / "outside.wav";
  fs::create_symlink(outside, dir / "a.wav");
  const auto got = reserve_download_path(dir, "a.wav");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, dir / "a (1).wav");
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(ReserveDownloadPath, ANameTheFileSystemRefusesIsAnErrorNotALoop) {
  const std::string too_long(300, 'a');
  const auto got = reserve_download_path(root_, too_long + ".wav");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("cannot create"), std::string::npos) << got.error();
}

TEST_F(ReserveDownloadPath, AFileWhereTheFolderShouldBeIsAnError) {
  write(root_ / "Downloads", "not a folder");
  const auto got = reserve_download_path(root_ / "Downloads", "a.wav");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("Downloads"), std::string::npos) << got.error();
}

}  // namespace
