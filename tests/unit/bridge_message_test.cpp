/*
 * Checks the path of a page's call into the shell: the invocation key, the reading of command name
 * and JSON arguments, and the answers to simple queries about the program. read_invoke_message()
 * gets its four texts as they were sent, some possibly absent, and returns either a request or an
 * error whose exact wording is compared. The queries are tested apart from that, straight on a
 * context built with an empty asset table.
 */
#include <string>

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "shell/app_queries.h"
#include "shell/invoke_key.h"
#include "shell/invoke_message.h"

namespace {

// Sixteen bytes, written by text() as 32 lower-case hex digits; the message tests send that text
// as the right key.
const shell::InvokeKey KEY({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                            0xcc, 0xdd, 0xee, 0xff});

TEST(InvokeKey, TextAndComparison) {
  EXPECT_EQ(KEY.text(), "00112233445566778899aabbccddeeff");
  EXPECT_TRUE(KEY.matches("00112233445566778899aabbccddeeff"));
  // One wrong digit at either end, upper case, one byte too many and one too few: the comparison
  // covers the full text and is case-sensitive.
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
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->command, "plugin:app|name");
  EXPECT_EQ(request->arguments, nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
}

TEST(InvokeMessage, RefusesBadInput) {
  const std::string key = KEY.text();
  // 200 brackets, and one more level from the object around them, are well past the limit of 128.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string deep_object = "{\"a\":" + deep + "}";
  const std::string nested_in_string = "{\"a\":\"" + std::string(500, '[') + "\"}";
  const std::string long_name(shell::MAX_COMMAND_NAME + 1, 'a');
  // The value alone has the permitted size, so the eight characters around it put the text over
  // the limit.
  const std::string huge = "{\"a\":\"" + std::string(shell::MAX_ARGUMENT_BYTES, 'x') + "\"}";
  // Absent optionals stand for parts that were not sent. The row with a bad key and no command
  // expects the key's error, which fixes the order of checks: a sender without the key learns
  // nothing about the rest of its message.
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
      {"control byte", std::string("mk_fetch\0x", 10), "{}", key, "invalid command name"},
      {"line break", "mk_fetch\n", "{}", key, "invalid command name"},
      {"long command", long_name, "{}", key, "invalid command name"},
      {"no arguments", "mk_fetch", std::nullopt, key,
       "invalid arguments for command mk_fetch: not JSON text"},
      {"not JSON", "mk_fetch", "{a:1}", key,
       "invalid arguments for command mk_fetch: not JSON text"},
      // The shell's own commands take objects only.
      {"number", "plugin:app|name", "5", key,
       "invalid arguments for command plugin:app|name: expected an object"},
      {"array", "plugin:app|name", "[]", key,
       "invalid arguments for command plugin:app|name: expected an object"},
      {"null", "plugin:app|name", "null", key,
       "invalid arguments for command plugin:app|name: expected an object"},
      {"string", "plugin:app|name", "\"{}\"", key,
       "invalid arguments for command plugin:app|name: expected an object"},
      {"plugin without command", "plugin:x", "[1]", key,
       "invalid arguments for command plugin:x: expected an object"},
      {"deep", "mk_fetch", deep_object, key,
       "invalid arguments for command mk_fetch: nested deeper than 128 levels"},
      {"huge", "mk_fetch", huge, key, "invalid arguments for command mk_fetch: larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    const auto request = shell::read_invoke_message(KEY, c.cmd, c.args, c.sent_key);
    // Has to stop the test here, because error() may be read only when there is no request.
    ASSERT_FALSE(request) << c.name;
    EXPECT_EQ(request.error().message, c.text) << c.name;
  }
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(shell::read_invoke_message(KEY, "mk_fetch", nested_in_string, key));
}

// A name that is no command, and arguments that are no object, are for the command's owner to
// answer: "not found", or every key missing.
TEST(InvokeMessage, PassesOtherNamesAndTheProgramsArgumentsOn) {
  const std::string key = KEY.text();
  // Exactly at the limit and accepted; one character more is refused in the test above.
  const std::string longest(shell::MAX_COMMAND_NAME, 'a');
  // Blanks, an empty name and non-ASCII letters pass, unlike control characters. Arguments that
  // are no object pass for mk_fetch, while the same "[]", "5" and "null" are refused above for a
  // name that begins with "plugin:".
  const struct {
    std::string cmd, args;
    nlohmann::json arguments;
  } cases[] = {
      {"mk_fetch ", "{}", nlohmann::json::object()},
      {" mk_fetch", "{}", nlohmann::json::object()},
      {"", "{}", nlohmann::json::object()},
      {"plugin:app|na me", "{}", nlohmann::json::object()},
      {"mk_f\xC3\xA4tch", "{}", nlohmann::json::object()},
      {longest, "{}", nlohmann::json::object()},
      {"mk_fetch", "[]", nlohmann::json::array()},
      {"mk_fetch", "\"x\"", "x"},
      {"mk_fetch", "5", 5},
      {"mk_fetch", "null", nullptr},
  };
  for (const auto& c : cases) {
    const auto request = shell::read_invoke_message(KEY, c.cmd, c.args, key);
    ASSERT_TRUE(request) << c.cmd << " " << c.args << ": " << request.error().message;
    EXPECT_EQ(request->command, c.cmd);
    EXPECT_EQ(request->arguments, c.arguments) << c.cmd << " " << c.args;
  }
}

TEST(AppQueries, AnswerFromTheContext) {
  const shell::Context context = config::make_app_context(bundle::AssetTable{});
  // The nullptr row expects an answer that is JSON null. That differs from no answer at all, which
  // is why the answer is tested for presence before its value.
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
  // Names that are no queries give no answer, so a caller can tell them from a query whose answer
  // is null.
  EXPECT_FALSE(shell::app_query(context, "register_listener"));
  EXPECT_FALSE(shell::app_query(context, "exit"));
}

}  // namespace
