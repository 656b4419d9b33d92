/*
 * Pins the program's fixed configuration and tests the version parser beneath it. The first two
 * tests build a context with an empty asset table and read the record, package data and window
 * icon from it; the others feed texts straight to parse_semver().
 */
#include <string>

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "shell/semver.h"

namespace {

TEST(Config, RecordAndPackageInformation) {
  const shell::Context context = config::make_app_context(bundle::AssetTable{});
  EXPECT_EQ(context.config.product_name, "Pelvan SFX");
  EXPECT_EQ(context.config.version, "1.0.0");
  EXPECT_EQ(context.config.identifier, "de.hollowfern.pelvansfx");
  EXPECT_EQ(context.config.frontend_dist, "../dist");
  EXPECT_EQ(context.config.bundle_icons,
            (std::vector<std::string>{"icons/icon.ico", "icons/icon.png"}));

  const shell::PackageInfo& info = context.package_info;
  EXPECT_EQ(info.name, "Pelvan SFX");
  EXPECT_EQ(info.version.major, 1u);
  EXPECT_EQ(info.version.minor, 0u);
  EXPECT_EQ(info.version.patch, 0u);
  EXPECT_EQ(info.version.pre_release, "");
  EXPECT_EQ(info.version.build_metadata, "");
  EXPECT_EQ(info.version.to_string(), "1.0.0");
  EXPECT_EQ(info.authors, "HOLLOWFERN DUVODEZ");
  // The en dash is spelled as its three UTF-8 bytes, so the expected text does not depend on the
  // encoding of the source.
  EXPECT_EQ(info.description, "Pelvan App \xE2\x80\x93 HOLLOWFERN DUVODEZ");
  EXPECT_EQ(info.package_name, "pelvan-app");
}

TEST(Config, DefaultWindowIconComesFromTheEmbeddedGroupAtTheLargeIconSize) {
  const shell::Context context = config::make_app_context(bundle::AssetTable{});
  ASSERT_TRUE(context.default_window_icon);
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  // Four bytes for a pixel, without padding between rows: 4096 in all.
  EXPECT_EQ(context.default_window_icon->rgba.size(), 32u * 32u * 4u);
}

TEST(SemVer, ValidTextsRoundTrip) {
  // The first hyphen starts the pre-release, so "rc-1.0" keeps its own. Leading zeros are fine in
  // build metadata ("001"), and the last row is the largest 64-bit value.
  const struct {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  } cases[] = {
      {"1.0.0", 1, 0, 0, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.2.3-alpha.1", 1, 2, 3, "alpha.1", ""},
      {"1.2.3+build.5", 1, 2, 3, "", "build.5"},
      {"1.2.3-rc-1.0+exp.sha.5114f85", 1, 2, 3, "rc-1.0", "exp.sha.5114f85"},
      {"1.0.0+001", 1, 0, 0, "", "001"},
      {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    const auto v = shell::parse_semver(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build_metadata, c.build) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, InvalidTextsAreRefused) {
  // The long number is one above the 64-bit maximum and must be refused, not wrapped to 0. Leading
  // zeros are wrong in the three numbers and in a numeric pre-release part.
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "a.b.c", "1.0.0-",
                           "1.0.0+", "1.0.0-01", "1.0.0-a..b", "1.0.0-ä", " 1.0.0", "1.0.0 ",
                           "-1.0.0", "+1.0.0", "18446744073709551616.0.0", "1.0.x", "1..0"}) {
    EXPECT_FALSE(shell::parse_semver(text)) << '"' << text << '"';
  }
}

}  // namespace
