#include <string>

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "shell/app_commands.h"
#include "shell/invoke_key.h"
#include "shell/invoke_message.h"

namespace {

const shell::InvokeKey KEY({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                            0xcc, 0xdd, 0xee, 0xff});

TEST(InvokeKey, TextAndComparison) {
  EXPECT_EQ(KEY.text(), "00112233445566778899aabbccddeeff");
  EXPECT_TRUE(KEY.matches("00112233445566778899aabbccddeeff"));
  for (const char* wrong :
       {"", "00112233445566778899aabbccddeefe", "00112233445566778899AABBCCDDEEFF",
        "00112233445566778899aabbccddeeff00", "00112233445566778899aabbccddee",
        "10112233445566778899aabbccddeeff"}) {
    EXPECT_FALSE(KEY.matches(wrong)) << wrong;
  }
}

TEST(InvokeKey, EveryRunDrawsAFreshKey) {
  const auto a = shell::InvokeKey::generate();
  const auto b = shell::InvokeKey::generate();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->text().size(), 32u);
  EXPECT_NE(a->text(), b->text());
}

TEST(InvokeMessage, AcceptsAnObjectWithTheRightKey) {
  const auto request =
      shell::read_invoke_message(KEY, "plugin:app|name", R"({"a":[1,{"b":null}]})", KEY.text());
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->command, "plugin:app|name");
  EXPECT_EQ(request->arguments, nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
}

TEST(InvokeMessage, RefusesBadInput) {
  const std::string key = KEY.text();
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string deep_object = "{\"a\":" + deep + "}";
  const std::string nested_in_string = "{\"a\":\"" + std::string(500, '[') + "\"}";
  const std::string long_name(shell::MAX_COMMAND_NAME + 1, 'a');
  const std::string huge = "{\"a\":\"" + std::string(shell::MAX_ARGUMENT_BYTES, 'x') + "\"}";
  const struct {
    const char* name;
    std::optional<std::string> cmd, args, sent_key;
    std::string text;
  } cases[] = {
      {"no key", "plugin:app|name", "{}", std::nullopt, "invalid invocation key"},
      {"wrong key", "plugin:app|name", "{}", "ffffffffffffffffffffffffffffffff",
       "invalid invocation key"},
      {"short key", "plugin:app|name", "{}", key.substr(0, 16), "invalid invocation key"},
      {"long key", "plugin:app|name", "{}", key + key, "invalid invocation key"},
      {"bad key and bad command", std::nullopt, std::nullopt, "x", "invalid invocation key"},
      {"no command", std::nullopt, "{}", key, "invalid command name"},
      {"empty command", "", "{}", key, "invalid command name"},
      {"blank in command", "plugin:app|na me", "{}", key, "invalid command name"},
      {"control byte", std::string("mk_fetch\0x", 10), "{}", key, "invalid command name"},
      {"non-ASCII", "mk_f\xC3\xA4tch", "{}", key, "invalid command name"},
      {"long command", long_name, "{}", key, "invalid command name"},
      {"no arguments", "mk_fetch", std::nullopt, key,
       "invalid arguments for command mk_fetch: not JSON text"},
      {"not JSON", "mk_fetch", "{a:1}", key,
       "invalid arguments for command mk_fetch: not JSON text"},
      {"number", "mk_fetch", "5", key,
       "invalid arguments for command mk_fetch: expected an object"},
      {"array", "mk_fetch", "[]", key,
       "invalid arguments for command mk_fetch: expected an object"},
      {"null", "mk_fetch", "null", key,
       "invalid arguments for command mk_fetch: expected an object"},
      {"string", "mk_fetch", "\"{}\"", key,
       "invalid arguments for command mk_fetch: expected an object"},
      {"deep", "mk_fetch", deep_object, key,
       "invalid arguments for command mk_fetch: nested deeper than 128 levels"},
      {"huge", "mk_fetch", huge, key, "invalid arguments for command mk_fetch: larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    const auto request = shell::read_invoke_message(KEY, c.cmd, c.args, c.sent_key);
    ASSERT_FALSE(request) << c.name;
    EXPECT_EQ(request.error(), c.text) << c.name;
  }
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(shell::read_invoke_message(KEY, "mk_fetch", nested_in_string, key));
}

TEST(AppQueries, AnswerFromTheContext) {
  const shell::Context context = config::make_app_context(bundle::AssetTable{});
  const struct {
    const char* command;
    nlohmann::json answer;
  } cases[] = {
      {"name", "Pelvan SFX"},
      {"version", "1.0.0"},
      {"identifier", "de.hollowfern.pelvansfx"},
      {"shell_version", std::string(shell::SHELL_VERSION)},
      {"bundle_type", nullptr},
      {"supports_multiple_windows", true},
  };
  for (const auto& c : cases) {
    const auto answer = shell::app_query(context, c.command);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(*answer, c.answer) << c.command;
  }
  EXPECT_FALSE(shell::app_query(context, "register_listener"));
  EXPECT_FALSE(shell::app_query(context, "exit"));
}

}  // namespace
