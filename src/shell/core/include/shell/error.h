#pragma once
#include <string>

namespace shell {

struct Error {
  std::string message;
};

}  // namespace shell
