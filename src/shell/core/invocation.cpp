#include "shell/invocation.h"

#include <utility>

#include "shell/fail_fast.h"

namespace shell {

namespace {
constexpr std::string_view DROPPED_TEXT = "command ended without an answer";
}  // namespace

Invocation::Invocation(std::string command, Arguments arguments,
                       std::unique_ptr<Responder> responder)
    : command_(std::move(command)),
      arguments_(std::move(arguments)),
      responder_(std::move(responder)) {}

Invocation::Invocation(Invocation&&) noexcept = default;

Invocation& Invocation::operator=(Invocation&& other) noexcept {
  if (this != &other) {
    // The invocation being replaced must not leave its page promise pending.
    if (responder_)
      reject(std::string(DROPPED_TEXT));
    command_ = std::move(other.command_);
    arguments_ = std::move(other.arguments_);
    responder_ = std::move(other.responder_);
  }
  return *this;
}

Invocation::~Invocation() {
  if (responder_)
    reject(std::string(DROPPED_TEXT));
}

void Invocation::resolve(std::string json) {
  if (!responder_)
    fail_fast("command " + command_ + " answered twice");
  std::exchange(responder_, nullptr)->answer(true, std::move(json));
}

void Invocation::reject(std::string message) {
  if (!responder_)
    fail_fast("command " + command_ + " answered twice");
  std::exchange(responder_, nullptr)->answer(false, std::move(message));
}

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string not_allowed_text(std::string_view command) {
  return "command " + std::string(command) + " not allowed";
}

std::string invalid_arguments_text(std::string_view command, std::string_view key,
                                   std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(detail);
}

std::string raw_arguments_text(std::string_view command) {
  return "invalid args for command `" + std::string(command) +
         "`: expected a JSON object, got raw bytes";
}

}  // namespace shell
