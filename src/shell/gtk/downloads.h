#pragma once
#include <webkit2/webkit2.h>

#include <cstddef>

namespace shell {

// The saves a close waits for: those a page has asked for that WebKit has not started yet, and
// the downloads under way until they have ended either way.
struct DownloadTally {
  std::size_t asked = 0;
  std::size_t running = 0;
  bool idle() const { return asked == 0 && running == 0; }
};

// The webview's standard download handling for every view of `context`: a download is saved
// into the user's download folder under its suggested name made safe, and a name that is
// taken gets " (1)", " (2)" … before its extension instead of replacing the file there.
// A download that cannot be saved is reported on standard error, never dropped silently.
// Downloads under way are counted in `tally`.
void handle_downloads(WebKitWebContext* context, DownloadTally& tally);

// Counts in `tally` the saves that `view`'s page asks for: links to one of its blob addresses,
// which the page's save follows with the link's download attribute set.
void count_saves(WebKitWebView* view, DownloadTally& tally);

}  // namespace shell
