/*
 * Keeps the rule that an invocation is answered once: responder_ is set exactly while an answer is
 * owed. Resolving or rejecting takes it out, a second answer ends the process, and destruction or
 * replacement by a move rejects what is still owed.
 */
#include "shell/invocation.h"

#include <utility>

#include "shell/fail_fast.h"

namespace shell {

namespace {
Error dropped() {
  return Error{ErrorKind::failed, "command ended without an answer"};
}
}  // namespace

Invocation::Invocation(std::string command, Arguments arguments,
                       std::unique_ptr<Responder> responder)
    : command_(std::move(command)),
      arguments_(std::move(arguments)),
      responder_(std::move(responder)) {}

// Moving empties the source's responder_, so the source counts as answered and its destructor
// sends nothing.
Invocation::Invocation(Invocation&&) noexcept = default;

Invocation& Invocation::operator=(Invocation&& other) noexcept {
  // Without this test a self-move would reject an invocation that is still pending.
  if (this != &other) {
    // The invocation being replaced must not leave its page promise pending.
    if (responder_)
      reject(dropped());
    command_ = std::move(other.command_);
    arguments_ = std::move(other.arguments_);
    responder_ = std::move(other.responder_);
  }
  return *this;
}

Invocation::~Invocation() {
  if (responder_)
    reject(dropped());
}

void Invocation::resolve(std::string json) {
  if (!responder_)
    fail_fast("command " + command_ + " answered twice");
  // The member is cleared before the responder runs, so answered() is already true during the
  // call; the responder is destroyed when the statement ends.
  std::exchange(responder_, nullptr)->answer(std::move(json));
}

void Invocation::reject(Error error) {
  if (!responder_)
    fail_fast("command " + command_ + " answered twice");
  std::exchange(responder_, nullptr)->answer(std::unexpected(std::move(error)));
}

Error command_not_found(std::string_view command) {
  return {ErrorKind::not_found, "command " + std::string(command) + " not found"};
}

Error not_allowed(std::string_view command) {
  return {ErrorKind::not_allowed, "command " + std::string(command) + " not allowed"};
}

// Key "label" and command "x" give "invalid args `label` for command `x`: " followed by the
// detail.
Error invalid_arguments(std::string_view command, std::string_view key, std::string_view detail) {
  return {ErrorKind::invalid_arguments, "invalid args `" + std::string(key) + "` for command `" +
                                            std::string(command) + "`: " + std::string(detail)};
}

Error raw_arguments(std::string_view command) {
  return {ErrorKind::invalid_arguments, "invalid args for command `" + std::string(command) +
                                            "`: expected a JSON object, got raw bytes"};
}

}  // namespace shell
