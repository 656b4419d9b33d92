#pragma once
// The mk_fetch command's JSON side: its arguments in, its result out.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "portal/portal_request.h"
#include "shell/error.h"

namespace portal {

// The command's name, byte for byte.
inline constexpr std::string_view MK_FETCH = "mk_fetch";

// Reads url, method, body and headers in that order; the first key that fails is reported,
// with the JSON reader's description of the fault.
shell::Result<PortalRequest> decode_portal_request(const nlohmann::json& arguments);

// Compact JSON with the keys in the order status, headers, body.
std::string write_portal_response(PortalResponse response);

}  // namespace portal
