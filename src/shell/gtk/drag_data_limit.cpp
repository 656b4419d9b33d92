// Its own object file, so that nothing but the window tests that call it links it in.
#include "shell/drag_data_limit.h"

#include <utility>

#include "app_state.h"

namespace shell {

std::size_t set_drag_data_limit(const AppHandle& app, std::size_t limit) {
  return std::exchange(state_of(app).max_drag_data, limit);
}

}  // namespace shell
