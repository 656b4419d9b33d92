#pragma once
// One command call from a page script: a name, its arguments and the means to answer.
// Every invocation is answered exactly once, from any thread; the answer reaches the page
// on the main thread.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/error.h"

namespace shell {

// Arguments arrive as a JSON value, or as raw bytes for binary calls.
using Arguments = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Where an answer goes. The shell's implementation hands it to the main thread.
class Responder {
 public:
  virtual ~Responder() = default;
  // The result as compact JSON text, or the error whose text the page gets.
  virtual void answer(Result<std::string> outcome) = 0;
};

class Invocation {
 public:
  Invocation(std::string command, Arguments arguments, std::unique_ptr<Responder> responder);
  Invocation(Invocation&&) noexcept;
  Invocation& operator=(Invocation&&) noexcept;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  // An invocation dropped without an answer is rejected, so no promise stays pending.
  ~Invocation();

  const std::string& command() const noexcept { return command_; }
  const Arguments& arguments() const noexcept { return arguments_; }

  void resolve(std::string json);
  void reject(Error error);
  bool answered() const noexcept { return !responder_; }

 private:
  std::string command_;
  Arguments arguments_;
  std::unique_ptr<Responder> responder_;
};

// The program's command handler: gets every command outside the plugins' space and answers
// it (or takes it along to answer later); a command not its own it rejects as not found.
using InvokeHandler = void (*)(Invocation&);

// The shell's own rejections, each naming the command.
Error command_not_found(std::string_view command);
Error not_allowed(std::string_view command);
// A failed argument: names the key and the command and carries the JSON reader's detail.
Error invalid_arguments(std::string_view command, std::string_view key, std::string_view detail);
// Arguments that came as raw bytes where a JSON object was expected.
Error raw_arguments(std::string_view command);

}  // namespace shell
