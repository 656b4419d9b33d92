#pragma once
#include "shell/invocation.h"

namespace app {

// The program's command handler: true when it took the invocation.
bool dispatch_command(shell::Invocation& invocation);

}  // namespace app
