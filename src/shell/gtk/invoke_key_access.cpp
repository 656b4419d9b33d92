// Its own object file, so that nothing but the window tests that call it links it in.
#include "shell/invoke_key_access.h"

#include "app_state.h"

namespace shell {

std::string invoke_key_text(const AppHandle& app) {
  const AppState& state = state_of(app);
  return state.invoke_key ? state.invoke_key->text() : std::string();
}

}  // namespace shell
