#pragma once
// Which address schemes the webviews of a web context load themselves.

#include <webkit2/webkit2.h>

#include <string_view>

namespace shell {

// Registers `answer` for `scheme` with `context`, and notes the scheme as one its webviews load.
void register_view_scheme(WebKitWebContext* context, const char* scheme,
                          WebKitURISchemeRequestCallback answer, gpointer data);

// Whether a webview of `context` loads addresses in the lower-case `scheme` itself: the engine's
// web, file and inert schemes, and those registered above. Any other ends in its error page.
bool view_loads_scheme(WebKitWebContext* context, std::string_view scheme);

}  // namespace shell
