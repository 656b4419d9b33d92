/*
 * Decides whether a webview can load a scheme by looking in two places: a fixed list of engine
 * schemes and a list kept on the web context, which register_view_scheme fills. That list is
 * attached as qdata, so views of one context share it and it is freed with the context.
 */
#include "view_schemes.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace shell {
namespace {

using Schemes = std::vector<std::string>;

// WebKit keeps its scheme handlers to itself: the ones registered here are noted on the context.
GQuark registered_quark() {
  return g_quark_from_static_string("pelvan-view-schemes");
}

const Schemes* registered(WebKitWebContext* context) {
  return static_cast<const Schemes*>(g_object_get_qdata(G_OBJECT(context), registered_quark()));
}

}  // namespace

void register_view_scheme(WebKitWebContext* context, const char* scheme,
                          WebKitURISchemeRequestCallback answer, gpointer data) {
  webkit_web_context_register_uri_scheme(context, scheme, answer, data, nullptr);
  auto* schemes = static_cast<Schemes*>(g_object_get_qdata(G_OBJECT(context), registered_quark()));
  // The first registration makes the list and hands it to the context; later ones append to it.
  if (!schemes) {
    schemes = new Schemes;
    g_object_set_qdata_full(G_OBJECT(context), registered_quark(), schemes,
                            [](gpointer owned) { delete static_cast<Schemes*>(owned); });
  }
  schemes->emplace_back(scheme);
}

// The comparison is exact: "http" is found, "HTTP" is not.
bool view_loads_scheme(WebKitWebContext* context, std::string_view scheme) {
  constexpr std::array<std::string_view, 7> engine = {"about", "blob",  "data",    "file",
                                                      "http",  "https", "resource"};
  if (std::ranges::find(engine, scheme) != engine.end())
    return true;
  const Schemes* schemes = registered(context);
  return schemes && std::ranges::find(*schemes, scheme) != schemes->end();
}

}  // namespace shell
