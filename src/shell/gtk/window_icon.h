#pragma once
#include <gtk/gtk.h>

#include "shell/context.h"

namespace shell {

// Gives `window` the icon; an icon whose pixels do not match its size is left off.
void set_window_icon(GtkWindow* window, const Icon& icon);

}  // namespace shell
