/*
 * Answers the page's mk_fetch command. dispatch_command claims the invocation by name and passes
 * it to a runtime task; there mk_fetch decodes the arguments, checks the address and starts the
 * blocking fetch, whose completion callback resolves or rejects. Each path through mk_fetch
 * answers the invocation once.
 */
#include "portal/commands.h"

#include <memory>
#include <utility>

#include "portal/portal_host.h"
#include "portal/portal_json.h"
#include "portal/portal_request.h"
#include "shell/runtime.h"

namespace app {

namespace {

constexpr std::string_view COMMAND = "mk_fetch";
constexpr std::string_view REFUSED_TEXT = "nicht erlaubt";

std::expected<PortalRequest, std::string> decode(const shell::Invocation& invocation) {
  const auto* arguments = std::get_if<nlohmann::json>(&invocation.arguments());
  if (!arguments)
    return std::unexpected(shell::raw_arguments_text(COMMAND));
  auto request = decode_portal_request(*arguments);
  if (!request) {
    return std::unexpected(
        shell::invalid_arguments_text(COMMAND, request.error().key, request.error().detail));
  }
  return std::move(*request);
}

// The program's portal, fixed at build time.
const PortalTarget& built_in_portal() {
  static const PortalTarget target{std::string(PORTAL_PREFIX), builtin_trust_roots()};
  return target;
}

}  // namespace

bool dispatch_command(shell::Invocation& invocation) {
  // The name is checked before the move, so a declined invocation is still whole for the caller.
  if (invocation.command() != COMMAND)
    return false;
  // std::function needs a copyable callable; the invocation itself is move-only.
  auto taken = std::make_shared<shell::Invocation>(std::move(invocation));
  shell::Runtime::shared().spawn([taken] { mk_fetch(std::move(*taken), built_in_portal()); });
  return true;
}

void mk_fetch(shell::Invocation invocation, const PortalTarget& target) {
  auto request = decode(invocation);
  if (!request)
    return invocation.reject(std::move(request.error()));
  if (!request->url.starts_with(target.prefix))
    return invocation.reject(std::string(REFUSED_TEXT));

  // Both early rejections must come before this move, which leaves invocation empty.
  auto answering = std::make_shared<shell::Invocation>(std::move(invocation));
  // The lambda copies only the view of the trust roots, so their bytes must outlive the fetch.
  shell::Runtime::shared().spawn_blocking<std::expected<PortalResponse, std::string>>(
      [request = std::move(*request), roots = target.trust_roots]() mutable {
        return fetch_from_portal(std::move(request), roots);
      },
      [answering](std::expected<PortalResponse, std::string> response) {
        // The portal's error and the runtime's both reach the page as they are.
        if (!response)
          return answering->reject(std::move(response.error()));
        answering->resolve(write_portal_response(std::move(*response)));
      });
}

}  // namespace app
