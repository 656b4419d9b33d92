#pragma once
// The per-run invocation key: 16 bytes from the OS random source, known only to the bridge
// script's closure and the native side.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell {

class InvokeKey {
 public:
  static constexpr std::size_t SIZE = 16;

  static Result<InvokeKey> generate();
  explicit InvokeKey(const std::array<std::uint8_t, SIZE>& bytes) noexcept : bytes_(bytes) {}

  // 32 lower-case hex digits, the form the bridge script carries.
  std::string text() const;
  // Compares in time independent of where a wrong key differs.
  bool matches(std::string_view text) const noexcept;

 private:
  std::array<std::uint8_t, SIZE> bytes_;
};

}  // namespace shell
