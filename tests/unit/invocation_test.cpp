/*
 * Checks that each invocation gives its responder one answer, whether through resolve, reject or
 * being dropped unanswered. The responders write into a shared log that outlives the invocations,
 * so the tests can let a scope end and then count what arrived. The last test covers the rejection
 * texts on their own.
 */
#include "shell/invocation.h"

#include <gtest/gtest.h>

#include "recording_responder.h"

namespace {

std::unique_ptr<shell::Responder> responder(const std::shared_ptr<test::AnswerLog>& log, int id) {
  return std::make_unique<test::RecordingResponder>(log, id);
}

TEST(Invocation, AnswersReachTheResponderOnce) {
  auto log = std::make_shared<test::AnswerLog>();
  {
    // Both invocations are destroyed before the log is read, so an extra answer from a destructor
    // would push the count past two.
    shell::Invocation resolved("c", nlohmann::json::object(), responder(log, 1));
    resolved.resolve("{}");
    EXPECT_TRUE(resolved.answered());
    shell::Invocation rejected("c", nlohmann::json::object(), responder(log, 2));
    EXPECT_FALSE(rejected.answered());
    rejected.reject({shell::ErrorKind::failed, "no"});
  }
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].payload, "{}");
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[1].payload, "no");
}

TEST(Invocation, ADroppedInvocationRejectsAndAMovedOneDoesNot) {
  auto log = std::make_shared<test::AnswerLog>();
  {
    shell::Invocation first("c", nlohmann::json::object(), responder(log, 1));
    // From here only the moved-to object may answer for id 1. If the emptied one did so too, the
    // log would end up with three entries.
    shell::Invocation moved(std::move(first));
    shell::Invocation replaced("c", nlohmann::json::object(), responder(log, 2));
    replaced = std::move(moved);  // the pending invocation 2 is given up here
    EXPECT_EQ(log->answers().size(), 1u);
  }
  // The end of the block dropped the object now holding id 1, which is why its rejection comes
  // after that of id 2.
  const auto answers = log->answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].caller, 2);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[1].caller, 1);
  EXPECT_FALSE(answers[1].ok);
}

TEST(InvocationDeathTest, AnsweringTwiceIsFatal) {
  auto log = std::make_shared<test::AnswerLog>();
  shell::Invocation invocation("c", nlohmann::json::object(), responder(log, 1));
  invocation.resolve("1");
  // The statement runs in a child process, and the text is matched against what that process
  // writes to stderr.
  EXPECT_DEATH(invocation.reject({shell::ErrorKind::failed, "again"}), "answered twice");
}

TEST(Invocation, RejectionTextsNameTheCommand) {
  EXPECT_NE(shell::command_not_found("mk_x").message.find("mk_x"), std::string::npos);
  EXPECT_NE(shell::not_allowed("mk_x").message.find("mk_x"), std::string::npos);
  const std::string invalid =
      shell::invalid_arguments("mk_x", "url", "missing field `url`").message;
  EXPECT_NE(invalid.find("mk_x"), std::string::npos);
  EXPECT_NE(invalid.find("`url`"), std::string::npos);
  // The detail has to come last and unchanged, after the command and the argument key.
  EXPECT_TRUE(invalid.ends_with(": missing field `url`"));
  EXPECT_NE(shell::raw_arguments("mk_x").message.find("mk_x"), std::string::npos);
}

}  // namespace
