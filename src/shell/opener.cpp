/*
 * Builds a plugin that carries only its name, with no scripts or callbacks.
 */
#include "shell/opener.h"

namespace shell {

Plugin opener() {
  return Plugin{.name = "opener", .page_scripts = {}, .invoke = {}, .init = {}};
}

}  // namespace shell
