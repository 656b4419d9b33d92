/*
 * Starts the program: run_app sets up the builder, has the context made on a separate thread,
 * builds the application and enters its run. A failure to start the thread or to build the
 * application goes to fail_fast with the error's text.
 */
#include "app/run_app.h"

#include <cstddef>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "config/app_context.h"
#include "portal/mk_fetch.h"
#include "shell/fail_fast.h"
#include "shell/joined_thread.h"
#include "shell/opener.h"

namespace app {

shell::Builder shell_builder() {
  shell::Builder builder;
  builder.plugin(shell::opener()).invoke_handler(portal::dispatch_command).setup(setup_main_window);
  return builder;
}

shell::Context context_from_startup_thread() {
  constexpr std::size_t STACK_MIB = 8;
  constexpr std::size_t STACK_BYTES = STACK_MIB * 1024 * 1024;
  // The result slot: written once by the start-up thread, read once after the join.
  std::optional<shell::Context> slot;
  // The lambda may hold slot by reference because the call returns only after the join. The assets
  // are fetched on the calling thread, when the capture is made.
  auto started = shell::run_on_joined_thread(
      "pelvan-context", STACK_BYTES,
      [&slot, assets = bundle::embedded_assets()] { slot = config::make_app_context(assets); });
  if (!started)
    shell::fail_fast("unable to create thread with " + std::to_string(STACK_MIB) +
                     "MiB stack: " + started.error().message);
  // Only a thread that has run fills the slot, so the failure case has to be dealt with before
  // this dereference.
  return std::move(*slot);
}

void run_app() {
  auto app = shell_builder().build(context_from_startup_thread());
  if (!app)
    shell::fail_fast("Pelvan App konnte nicht gestartet werden: " + app.error().message);
  // run_app is declared noreturn, so this call must end the process and not come back.
  app->run();
}

}  // namespace app
