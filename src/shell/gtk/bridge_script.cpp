#include <string>

#include "bridge.h"

namespace shell {
namespace {

// Everything the page could later replace (the handler object, bind, JSON, Object) is taken
// while the document starts, before any of its own scripts run.
constexpr std::string_view SCRIPT = R"js((() => {
  const handler = window.webkit.messageHandlers.shellInvoke;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const key = "@KEY@";
  const reason = (error) =>
    error !== null && typeof error === "object" && "message" in error ? String(error.message) : String(error);
  const invoke = (cmd, args) => {
    let message;
    try {
      message = { cmd: String(cmd), args: stringify(args === undefined ? {} : args), key };
    } catch (error) {
      return Promise.reject(`invalid invocation: ${reason(error)}`);
    }
    return post(message).catch((error) => {
      throw reason(error);
    });
  };
  Object.defineProperty(window, "__shellBridge", {
    value: Object.freeze({ invoke }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
)js";

constexpr std::string_view PLACEHOLDER = "@KEY@";

}  // namespace

std::string bridge_script(const InvokeKey& key) {
  std::string script(SCRIPT);
  script.replace(script.find(PLACEHOLDER), PLACEHOLDER.size(), key.text());
  return script;
}

}  // namespace shell
