#pragma once
// Where the main window's webview may go, and what goes to the desktop instead.

#include <functional>
#include <string>

#include "shell/app.h"

namespace app {

// Hands an address to the system's default handler; its outcome does not matter here.
using OpenUrl = std::function<void(const std::string& url)>;

// Whether the main window's webview may go to `url`; outside web addresses go to `open`
// instead and are refused.
bool decide_navigation(const shell::Url& url, const OpenUrl& open);

// The main window's navigation handler: `decide_navigation` with the opener's open routine.
class NavigationPolicy {
 public:
  explicit NavigationPolicy(shell::AppHandle app) : app_(std::move(app)) {}
  bool operator()(const shell::Url& url) const;

 private:
  shell::AppHandle app_;
};

}  // namespace app
