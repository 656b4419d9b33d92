#include "navigation_hook.h"

#include <string_view>

#include "view_schemes.h"

namespace shell {
namespace {

struct Hook {
  NavigationHandler handler;
  OpenUri open;
};

// The addresses a page may hand to another program: mail, phone and text messages. A file
// share, file transfer or remote shell client is nothing a page starts.
bool goes_to_desktop(std::string_view scheme) {
  return scheme == "mailto" || scheme == "tel" || scheme == "sms";
}

// Asks the handler; a navigation it allows to an address in a scheme the view cannot load goes
// to the desktop's handler for it instead, if it may go there, and the document stays.
bool ask(const Hook& hook, WebKitWebView* view, WebKitNavigationAction* action, bool in_view) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::optional<Url> url = parse_url(uri ? uri : "");
  // WebKit hands over parsed addresses only; anything else stays out of the view.
  if (!url || !hook.handler(*url))
    return false;
  if (in_view && !view_loads_scheme(webkit_web_view_get_context(view), url->scheme)) {
    if (goes_to_desktop(url->scheme))
      hook.open(url->text);
    return false;
  }
  return true;
}

gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  const auto& hook = *static_cast<const Hook*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const bool navigation = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  if (ask(hook, view, action, navigation) && navigation) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open() comes here without passing decide-policy.
GtkWidget* create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  ask(*static_cast<const Hook*>(data), view, action, false);
  return nullptr;
}

void drop_hook(gpointer data, GClosure*) {
  delete static_cast<Hook*>(data);
}

}  // namespace

void install_navigation_hook(WebKitWebView* view, NavigationHandler handler, OpenUri open) {
  if (!handler)
    handler = [](const Url&) { return true; };
  auto* owned = new Hook{std::move(handler), std::move(open)};
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide), owned, drop_hook,
                        static_cast<GConnectFlags>(0));
  g_signal_connect(view, "create", G_CALLBACK(create), owned);
}

}  // namespace shell
