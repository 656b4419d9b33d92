#pragma once
#include <webkit2/webkit2.h>

#include "downloads.h"

namespace shell {

// A request to close `window` (its close button, the window manager, gtk_window_close) hides it
// at once; the window and `view` go only once the page has taken the user's last input and the
// saves in `downloads` have ended, or after a short bound. A save the user clicked just before
// closing is then written whole: WebKit drops a save whose page goes before it has started.
void finish_saves_before_closing(GtkWindow* window, WebKitWebView* view,
                                 const DownloadTally& downloads);

}  // namespace shell
