/*
 * Blocks in single iterations of the default main context, testing the condition before and after
 * each, with a one-shot timer as the bound.
 */
#include "loop_wait.h"

#include <glib.h>

namespace shell {

bool run_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  bool expired = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  bool reached = done();
  while (!reached && !expired) {
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  // A fired timer has already removed its own source.
  if (!expired)
    g_source_remove(timer);
  return reached;
}

}  // namespace shell
