#include "script_message.h"

#include <string_view>

#include "shell/asset_protocol.h"
#include "shell/gobject_ptr.h"

namespace shell {
namespace {

using ValuePtr = GObjectPtr<JSCValue>;

ValuePtr text_member(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message))
    return nullptr;
  ValuePtr field(jsc_value_object_get_property(message, name));
  return field && jsc_value_is_string(field.get()) ? std::move(field) : nullptr;
}

}  // namespace

bool shows_app_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr)
    return false;
  const std::string_view address(uri);
  return address == APP_ORIGIN ||
         (address.starts_with(APP_ORIGIN) && address.substr(APP_ORIGIN.size()).starts_with('/'));
}

std::optional<std::string> text_field(JSCValue* message, const char* name) {
  const auto field = text_member(message, name);
  if (!field)
    return std::nullopt;
  const GBytesPtr bytes(jsc_value_to_string_as_bytes(field.get()));
  if (!bytes)
    return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data ? data : "", size);
}

std::optional<std::size_t> text_length(JSCValue* message, const char* name) {
  const auto field = text_member(message, name);
  if (!field)
    return std::nullopt;
  // A text has no properties of its own through this API: its length comes from a call.
  const ValuePtr length_of(
      jsc_context_evaluate(jsc_value_get_context(message), "(text) => text.length", -1));
  const ValuePtr length(
      length_of ? jsc_value_function_call(length_of.get(), JSC_TYPE_VALUE, field.get(), G_TYPE_NONE)
                : nullptr);
  if (!length || !jsc_value_is_number(length.get()))
    return std::nullopt;
  return static_cast<std::size_t>(jsc_value_to_double(length.get()));
}

}  // namespace shell
