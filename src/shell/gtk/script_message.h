#pragma once
// What every script message handler of the shell reads first: where the message came from
// and its text fields.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>

#include "pelvan/handle.h"

namespace shell {

// A message's reply, held until the handler answers it.
using ReplyPtr = pelvan::Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// True when `view` shows a document of the application's own origin: only those documents
// may send the shell a message.
bool shows_app_origin(WebKitWebView* view);

// The text member `name` of a message object, whole (a NUL inside does not cut it short);
// nothing when the message is no object or the member is no text.
std::optional<std::string> text_field(JSCValue* message, const char* name);

// The length of the text member `name` in UTF-16 units, read without copying the text; its
// UTF-8 form is at most three times as long. Nothing when there is no such text.
std::optional<std::size_t> text_length(JSCValue* message, const char* name);

}  // namespace shell
