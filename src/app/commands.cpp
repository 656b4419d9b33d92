/*
 * Declines every invocation and leaves it untouched for the caller.
 */
#include "app/commands.h"

namespace app {

bool dispatch_command(shell::Invocation&) {
  return false;
}

}  // namespace app
