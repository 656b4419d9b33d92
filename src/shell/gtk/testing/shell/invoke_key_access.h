#pragma once
// The run's invocation key, for window tests that post to the bridge by hand as a page without
// the bridge could. Only the test-only target puts this header on an include path.

#include <string>

#include "shell/app.h"

namespace shell {

// The key of the running application; empty before the application is built.
std::string invoke_key_text(const AppHandle& app);

}  // namespace shell
