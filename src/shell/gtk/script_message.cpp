#include "script_message.h"

#include <string_view>

#include "shell/asset_protocol.h"
#include "shell/gobject_ptr.h"

namespace shell {

bool shows_app_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr)
    return false;
  const std::string_view address(uri);
  return address == APP_ORIGIN ||
         (address.starts_with(APP_ORIGIN) && address.substr(APP_ORIGIN.size()).starts_with('/'));
}

std::optional<std::string> text_field(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message))
    return std::nullopt;
  GObjectPtr<JSCValue> field(jsc_value_object_get_property(message, name));
  if (!field || !jsc_value_is_string(field.get()))
    return std::nullopt;
  const GBytesPtr bytes(jsc_value_to_string_as_bytes(field.get()));
  if (!bytes)
    return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data ? data : "", size);
}

}  // namespace shell
