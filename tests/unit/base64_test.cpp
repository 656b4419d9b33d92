/*
 * Checks that base64_decode undoes base64_encode byte for byte and gives nullopt for text that is
 * not fully padded standard base64.
 */
#include "shell/base64.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Base64, GivesBackWhatWasEncoded) {
  // Lengths 0 to 3 need every kind of padding; the explicit length 8 keeps the bytes after the
  // leading NUL.
  for (const std::string& bytes :
       {std::string(), std::string("A"), std::string("AB"), std::string("ABC"),
        std::string("\0\xff\x80 RIFF", 8), std::string(1000, '\xfb')}) {
    EXPECT_EQ(shell::base64_decode(shell::base64_encode(bytes)), bytes);
  }
}

TEST(Base64, RefusesTextThatIsNotBase64) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // Padding is required, may stand only at the end, and blanks or line breaks are not skipped.
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"+/+/", "\xfb\xff\xbf"},
      {"", ""},
      {"!!!!", std::nullopt},
      {"====", std::nullopt},
      {"QQ", std::nullopt},
      {"QUJ", std::nullopt},
      {"Q===", std::nullopt},
      {"QQ=A", std::nullopt},
      {"QQ==QUJD", std::nullopt},
      {"QUJD====", std::nullopt},
      {"QU JD", std::nullopt},
      {"QUJD\n", std::nullopt},
      {"QUJD-_==", std::nullopt},
      {std::string("QU\0D", 4), std::nullopt},
      {"QUJD\xc3\xa4===", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell::base64_decode(c.text), c.bytes) << c.text;
}

}  // namespace
