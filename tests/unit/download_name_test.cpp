/*
 * Checks how a suggested download name becomes a file on disk. safe_download_name() reduces the
 * suggestion to one harmless file name within a length limit, numbered_name() makes the variants
 * for clashes, and reserve_download_path() creates the first free one as an empty file. The name
 * tests are pure string work; the reservation tests run in a temporary folder of their own.
 */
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
  // Separators and controls become "_" first, then dots and blanks go from both ends:
  // "../../.bashrc" turns into ".._.._.bashrc" and then "_.._.bashrc". If nothing is left, the
  // name is "download".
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
      // C1 controls and the marks that turn text around are controls too.
      {"next\u0085line.wav", "next_line.wav"},
      {"x\u009Fy", "x_y"},
      {"evil\u202Etxt.exe", "evil_txt.exe"},
      {"\u200Fa\u200Eb\u061Cc\u2066d\u2069e\u202Af.wav", "_a_b_c_d_e_f.wav"},
      {"\u202E.wav", "_.wav"},
      // Next to them, but no controls: kept.
      {"\u00A0\u00A1\u2065\u206A\u202F.wav", "\u00A0\u00A1\u2065\u206A\u202F.wav"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(safe_download_name(c.suggested), c.safe) << c.suggested;
}

TEST(SafeDownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  const std::string ue = "\xC3\xBC";  // ü, two bytes
  std::string stem;
  for (int i = 0; i < 200; ++i)
    stem += ue;
  // 400 bytes of stem are far over the limit. The extension is set aside and the stem cut to fit,
  // without splitting a two-byte character.
  const std::string safe = safe_download_name(stem + ".wav");
  EXPECT_LE(safe.size(), MAX_DOWNLOAD_NAME);
  ASSERT_GE(safe.size(), 4u);
  EXPECT_EQ(safe.substr(safe.size() - 4), ".wav");
  // Only whole ü before the extension.
  EXPECT_EQ((safe.size() - 4) % 2, 0u);
  EXPECT_EQ(safe.substr(0, safe.size() - 4), stem.substr(0, safe.size() - 4));

  // An ending this long is not kept as an extension, so the whole name is cut plainly at the
  // limit.
  const std::string long_ext = "x." + std::string(300, 'e');
  EXPECT_EQ(safe_download_name(long_ext).size(), MAX_DOWNLOAD_NAME);
}

// The cut can land on a dot or a blank; the name must still not end in one.
TEST(SafeDownloadName, TheCutNeverLeavesADotOrABlankAtTheEnd) {
  // One byte below the limit of 240 that these rows imply, so the next character is the last to
  // fit. With " b" added, the cut leaves a blank at the end, which is then removed. The row with
  // U+202E shows that replacing comes before cutting: its three bytes are one "_" by then, which
  // leaves room for nine b, not seven.
  const std::string a239(239, 'a');
  const NameCase cases[] = {
      {a239 + " b", a239},
      {a239 + "." + std::string(20, 'y'), a239},  // too long for an extension
      {std::string("a").append(250, ' ') + "b", "a"},
      {std::string("a").append(238, 'b') + " c d", std::string("a").append(238, 'b')},
      // A short extension is kept whole, the stem is cut before it.
      {a239 + ".b", std::string(238, 'a') + ".b"},
      {std::string(230, 'a') + "\u202E" + std::string(20, 'b'),
       std::string(230, 'a') + "_" + std::string(9, 'b')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.safe) << c.suggested;
  }
}

TEST(SafeDownloadName, IsItsOwnFixedPoint) {
  const std::string a239(239, 'a');
  const std::string ue = "\xC3\xBC";
  std::string many_ue;
  for (int i = 0; i < 130; ++i)
    many_ue += ue;
  // Cleaning a cleaned name must change nothing. The last name puts a two-byte character across
  // the limit, so it has to go as a whole.
  const std::string names[] = {a239 + " b",
                               a239 + ".b",
                               a239 + "\u0085z",
                               many_ue + ".wav",
                               many_ue + " x",
                               "..\\a/ b .",
                               "evil\u202Etxt.exe",
                               "",
                               ".",
                               " . x . ",
                               std::string(MAX_DOWNLOAD_NAME - 1, 'x') + "\xC3\xBC"};
  for (const std::string& name : names) {
    const std::string once = safe_download_name(name);
    EXPECT_EQ(safe_download_name(once), once) << name;
    EXPECT_LE(once.size(), MAX_DOWNLOAD_NAME) << name;
    EXPECT_FALSE(once.empty() || once.back() == '.' || once.back() == ' ') << name;
    EXPECT_FALSE(once.front() == '.' || once.front() == ' ') << name;
    EXPECT_EQ(once.find_first_of("/\\"), std::string::npos) << name;
  }
}

struct NumberCase {
  std::string name;
  unsigned n;
  std::string numbered;
};

TEST(NumberedName, PutsTheNumberBeforeTheExtension) {
  // Number 0 means the plain name. Only the last dot starts the extension, so "archive.tar.gz"
  // gets its number after "archive.tar"; without a dot it goes at the end.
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
    // mkdtemp fills in the X characters in place, so it needs a writable string, and root_ is set
    // from it afterwards.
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
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, dir / "a.wav");
  EXPECT_TRUE(fs::is_regular_file(*first));
  // The empty file is the reservation: it makes the next call with the same name see a clash.
  EXPECT_EQ(fs::file_size(*first), 0u);
  write(*first, "first");
  write(dir / "a (2).wav", "someone else's");

  // "a.wav" and "a (2).wav" are taken, so the numbers tried in turn give 1 and then 3, skipping
  // the foreign file.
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
  // The link's target does not exist, so a check that follows links would call the name free, and
  // opening it would create the file outside the folder.
  fs::create_symlink(outside, dir / "a.wav");
  const auto got = reserve_download_path(dir, "a.wav");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, dir / "a (1).wav");
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(ReserveDownloadPath, ANameTheFileSystemRefusesIsAnErrorNotALoop) {
  // Longer than common file systems allow. Adding a number cannot cure that, so only a name
  // already taken may lead to another try.
  const std::string too_long(300, 'a');
  const auto got = reserve_download_path(root_, too_long + ".wav");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message.find("cannot create"), std::string::npos) << got.error().message;
}

TEST_F(ReserveDownloadPath, AFileWhereTheFolderShouldBeIsAnError) {
  write(root_ / "Downloads", "not a folder");
  const auto got = reserve_download_path(root_ / "Downloads", "a.wav");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message.find("Downloads"), std::string::npos) << got.error().message;
}

}  // namespace
