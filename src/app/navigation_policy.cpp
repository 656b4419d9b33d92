/*
 * Decides whether the webview may follow an address or the desktop should open it.
 * NavigationPolicy supplies the opener and leaves the decision to decide_navigation, which can
 * therefore be called with any other open routine.
 */
#include "app/navigation_policy.h"

#include <string_view>

#include "shell/asset_protocol.h"

namespace app {
namespace {

constexpr std::string_view LOCAL_HOST = "localhost";
constexpr std::string_view LOCAL_SUFFIX = ".localhost";

bool is_own_or_inert_scheme(std::string_view scheme) {
  return scheme == "blob" || scheme == "data" || scheme == "about" || scheme == shell::APP_SCHEME;
}

// The suffix includes its dot, so "app.localhost" is local while "notlocalhost" and
// "localhost.example" are not.
bool is_local_host(std::string_view host) {
  return host == LOCAL_HOST || (host.size() > LOCAL_HOST.size() && host.ends_with(LOCAL_SUFFIX));
}

}  // namespace

bool decide_navigation(const shell::Url& url, const OpenUrl& open) {
  if (is_own_or_inert_scheme(url.scheme))
    return true;
  if (!url.has_host)
    return true;
  if (is_local_host(url.host))
    return true;
  if (url.scheme == "http" || url.scheme == "https") {
    open(url.text);
    return false;
  }
  return true;
}

bool NavigationPolicy::operator()(const shell::Url& url) const {
  return decide_navigation(url, [this](const std::string& address) {
    // No browser or a refused address: the navigation is refused all the same.
    [[maybe_unused]] auto opened = app_.open_url(address);
  });
}

}  // namespace app
