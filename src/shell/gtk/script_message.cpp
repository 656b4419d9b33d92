/*
 * Connects messages posted by a page to C++ handlers and reads their members through
 * JavaScriptCore. handle_script_messages passes a handler the message with its reply; the handler
 * can then test the view's address with shows_app_origin, fetch text with text_field or just
 * measure it with text_length, and answer a failure with reply_error. Both text readers go through
 * text_member, which lets only real strings pass.
 */
#include "script_message.h"

#include <string>
#include <string_view>
#include <utility>

#include "shell/asset_protocol.h"
#include "shell/gobject_ptr.h"
#include "shell/utf8.h"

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

void handle_script_messages(WebKitWebView* view, const char* name, ScriptMessageHandler handler) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // Connected before the name is registered below, so no message can arrive without a listener.
  // The signal's closure owns the heap copy of the handler and deletes it when the connection
  // goes.
  g_signal_connect_data(
      content, (std::string("script-message-with-reply-received::") + name).c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                     gpointer data) -> gboolean {
        (*static_cast<ScriptMessageHandler*>(data))(message, reply);
        // TRUE tells WebKit that the reply is taken care of; a handler that answers later must
        // hold its own reference to it.
        return TRUE;
      }),
      new ScriptMessageHandler(std::move(handler)),
      [](gpointer data, GClosure*) { delete static_cast<ScriptMessageHandler*>(data); },
      static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr);
}

void reply_error(WebKitScriptMessageReply* reply, std::string message) {
  const std::string text = utf8_lossy_without_nul(std::move(message));
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

bool shows_app_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr)
    return false;
  const std::string_view address(uri);
  // The slash is required after the origin, as a bare prefix test would also accept a longer
  // address that merely begins with the same text.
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
  // An empty GBytes may give a null pointer, which std::string must not receive.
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
