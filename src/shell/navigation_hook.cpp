/*
 * Puts one NavigationHandler in charge of a view's navigations and new-window requests. Two signal
 * handlers share a single heap copy of it and both reach it through ask().
 */
#include "shell/navigation_hook.h"

namespace shell {
namespace {

bool ask(const NavigationHandler& handler, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A missing address becomes empty text, which does not parse, so the handler is not called.
  const std::optional<Url> url = parse_url(uri ? uri : "");
  // WebKit hands over parsed addresses only; anything else stays out of the view.
  return url && handler(*url);
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                gpointer data) {
  // FALSE leaves the decision about responses to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  const auto& handler = *static_cast<const NavigationHandler*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const bool allowed = ask(handler, action);
  // A new-window action is ignored even when the handler agrees; by then ask() has already told it
  // the address.
  if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open() comes here without passing decide-policy.
GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // The verdict is dropped because null refuses the new view either way; the call matters for what
  // the handler does.
  ask(*static_cast<const NavigationHandler*>(data), action);
  return nullptr;
}

void drop_handler(gpointer data, GClosure*) {
  delete static_cast<NavigationHandler*>(data);
}

}  // namespace

void install_navigation_hook(WebKitWebView* view, NavigationHandler handler) {
  // Calling an empty std::function throws, so a missing handler is replaced by one that allows
  // every parsed address.
  if (!handler)
    handler = [](const Url&) { return true; };
  auto* owned = new NavigationHandler(std::move(handler));
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide), owned, drop_handler,
                        static_cast<GConnectFlags>(0));
  // Borrows the handler that the decide-policy connection owns and deletes, so the two connections
  // must go away together.
  g_signal_connect(view, "create", G_CALLBACK(create), owned);
}

}  // namespace shell
