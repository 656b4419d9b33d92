// A user of the public application header with a handle in hand.
#include "shell/app.h"

const shell::Context& reach(const shell::AppHandle& app);

const shell::Context& reach(const shell::AppHandle& app) {
#ifdef REACH_INTERNALS
  (void)app.state_;
#endif
  return app.context();
}
