#pragma once
#include <webkit2/webkit2.h>

namespace shell {

// The webview's standard download handling for every view of `context`: a download is saved
// into the user's download folder under its suggested name made safe, and a name that is
// taken gets " (1)", " (2)" … before its extension instead of replacing the file there.
// A download that cannot be saved is reported on standard error, never dropped silently.
void handle_downloads(WebKitWebContext* context);

}  // namespace shell
