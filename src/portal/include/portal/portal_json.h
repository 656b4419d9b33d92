#pragma once
// The mk_fetch command's JSON side: its arguments in, its result out.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "portal/portal_request.h"

namespace app {

struct ArgumentError {
  std::string key;
  std::string detail;  // the JSON reader's description of the fault
};

// Reads url, method, body and headers in that order; the first key that fails is reported.
std::expected<PortalRequest, ArgumentError> decode_portal_request(const nlohmann::json& arguments);

// Compact JSON with the keys in the order status, headers, body.
std::string write_portal_response(PortalResponse response);

}  // namespace app
