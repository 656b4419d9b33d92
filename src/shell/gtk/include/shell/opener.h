#pragma once
// The opener plugin: opens addresses with their default application and shows an
// item in the desktop's file manager. Its link-click script sends links that open a new
// browsing context to the default browser.

#include "shell/app.h"

namespace shell {

Plugin opener();

}  // namespace shell
