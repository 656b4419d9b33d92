#pragma once
// The program's command handler: one command, mk_fetch, the page's way to the portal.

#include <cstdint>
#include <span>
#include <string>

#include "shell/invocation.h"

namespace portal {

// Where mk_fetch may go and whom it trusts there.
struct PortalTarget {
  std::string prefix;  // "https://" host "/"
  std::span<const std::uint8_t> trust_roots;
};

// Takes "mk_fetch" (byte for byte) and answers it later from the runtime; any other command
// is not found.
void dispatch_command(shell::Invocation& invocation);

// The mk_fetch task; runs on a worker of the runtime and answers the invocation exactly once.
void mk_fetch(shell::Invocation invocation, const PortalTarget& target);

}  // namespace portal
