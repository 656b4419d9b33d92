/*
 * Answers a fixed set of questions about the application from a constant table that pairs each
 * name with a function from Context to JSON; app_query runs the entry whose name matches exactly,
 * and app_queries hands out the same table, so the two cannot disagree.
 */
#include "shell/app_queries.h"

#include <algorithm>
#include <array>
#include <string>

namespace shell {

namespace {

using nlohmann::json;

constexpr std::array<AppQuery, 6> QUERIES{{
    {"name", [](const Context& context) -> json { return context.package_info.name; }},
    {"version",
     [](const Context& context) -> json { return context.package_info.version.to_string(); }},
    {"identifier", [](const Context& context) -> json { return context.config.identifier; }},
    {"shell_version", [](const Context&) -> json { return std::string(SHELL_VERSION); }},
    // Not started from an installer package of any kind.
    {"bundle_type", [](const Context&) -> json { return nullptr; }},
    {"supports_multiple_windows", [](const Context&) -> json { return true; }},
}};

}  // namespace

std::span<const AppQuery> app_queries() {
  // The table has static storage, so the span stays valid for the whole run.
  return QUERIES;
}

std::optional<nlohmann::json> app_query(const Context& context, std::string_view command) {
  const auto found = std::find_if(QUERIES.begin(), QUERIES.end(),
                                  [&](const AppQuery& query) { return query.name == command; });
  // nullopt means an unknown name, which differs from a known query that answers JSON null, as
  // "bundle_type" does.
  if (found == QUERIES.end())
    return std::nullopt;
  return found->answer(context);
}

}  // namespace shell
