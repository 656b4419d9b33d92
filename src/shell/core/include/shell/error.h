#pragma once
// The native side's one failure type: what kind of failure, and the text the page (or the log)
// gets, as it is. Every step that can fail answers a Result.

#include <expected>
#include <string>
#include <utility>

namespace shell {

enum class ErrorKind {
  invalid_message,    // the bridge message itself: its key, command name or argument text
  not_allowed,        // the access table refused the command
  not_found,          // no such command, window or path
  invalid_arguments,  // input the step cannot read: a command's arguments, a version text
  refused,            // a target outside what the command may reach
  network,            // the exchange with the portal failed
  failed,             // the system or the runtime could not do what was asked
};

struct Error {
  ErrorKind kind = ErrorKind::failed;
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{kind, std::move(message)});
}

}  // namespace shell
