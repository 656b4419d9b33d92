#pragma once
// Waiting on the main thread without holding up the window: the main loop runs meanwhile.

#include <chrono>
#include <functional>

namespace shell {

// Runs the main loop until `done()` holds or `limit` has passed; true when `done()` held.
bool run_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace shell
