/*
 * Takes a page's command to the portal and back. The command name is checked first, then a spawned
 * job decodes the arguments and holds the address against the target's prefix, and a blocking job
 * does the exchange. The invocation is moved from step to step, because whoever holds it last must
 * reject or resolve it.
 */
#include "portal/mk_fetch.h"

#include <memory>
#include <utility>

#include "portal/portal_host.h"
#include "portal/portal_json.h"
#include "portal/portal_request.h"
#include "shell/runtime.h"

namespace portal {

namespace {

constexpr std::string_view REFUSED_TEXT = "nicht erlaubt";

shell::Result<PortalRequest> decode(const shell::Invocation& invocation) {
  const auto* arguments = std::get_if<nlohmann::json>(&invocation.arguments());
  if (!arguments)
    return std::unexpected(shell::raw_arguments(MK_FETCH));
  return decode_portal_request(*arguments);
}

// The program's portal, fixed at build time.
const PortalTarget& built_in_portal() {
  static const PortalTarget target{std::string(PORTAL_PREFIX), builtin_trust_roots()};
  return target;
}

}  // namespace

void dispatch_command(shell::Invocation& invocation) {
  if (invocation.command() != MK_FETCH)
    return invocation.reject(shell::command_not_found(invocation.command()));
  // std::function needs a copyable callable; the invocation itself is move-only.
  auto taken = std::make_shared<shell::Invocation>(std::move(invocation));
  // The job may outlive this call: the shared pointer keeps the invocation alive, and the target
  // is a static.
  shell::Runtime::shared().spawn([taken] { mk_fetch(std::move(*taken), built_in_portal()); });
}

void mk_fetch(shell::Invocation invocation, const PortalTarget& target) {
  auto request = decode(invocation);
  if (!request)
    return invocation.reject(std::move(request.error()));
  if (!request->url.starts_with(target.prefix))
    return invocation.reject({shell::ErrorKind::refused, std::string(REFUSED_TEXT)});

  // The decoded request owns its strings, so moving the invocation away leaves it intact.
  auto answering = std::make_shared<shell::Invocation>(std::move(invocation));
  shell::Runtime::shared().spawn_blocking<shell::Result<PortalResponse>>(
      [request = std::move(*request), roots = target.trust_roots]() mutable {
        return fetch_from_portal(std::move(request), roots);
      },
      [answering](shell::Result<PortalResponse> response) {
        // The portal's error and the runtime's both reach the page as they are.
        if (!response)
          return answering->reject(std::move(response.error()));
        answering->resolve(write_portal_response(std::move(*response)));
      });
}

}  // namespace portal
