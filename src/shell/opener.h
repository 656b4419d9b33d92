#pragma once
#include "shell/app.h"

namespace shell {

// The opener plugin with its default settings, registered under the name "opener".
Plugin opener();

}  // namespace shell
