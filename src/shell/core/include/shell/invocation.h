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

namespace shell {

// Arguments arrive as a JSON value, or as raw bytes for binary calls.
using Arguments = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Where an answer goes. The shell's implementation hands it to the main thread.
class Responder {
 public:
  virtual ~Responder() = default;
  // ok: payload is compact JSON text; !ok: payload is the rejection text.
  virtual void answer(bool ok, std::string payload) = 0;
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
  void reject(std::string message);
  bool answered() const noexcept { return !responder_; }

 private:
  std::string command_;
  Arguments arguments_;
  std::unique_ptr<Responder> responder_;
};

// The program's command handler: true when it took the invocation (it then answers it),
// false when the command is not its own (the shell answers "command not found").
using InvokeHandler = bool (*)(Invocation&);

// The shell's own rejection texts.
std::string command_not_found_text(std::string_view command);
std::string not_allowed_text(std::string_view command);
// A failed argument: names the key and the command and carries the JSON reader's detail.
std::string invalid_arguments_text(std::string_view command, std::string_view key,
                                   std::string_view detail);
// Arguments that came as raw bytes where a JSON object was expected.
std::string raw_arguments_text(std::string_view command);

}  // namespace shell
