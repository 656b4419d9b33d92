#pragma once
// What every script message handler of the shell reads first: where the message came from
// and its text fields.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "pelvan/handle.h"

namespace shell {

// A message's reply, held until the handler answers it.
using ReplyPtr = pelvan::Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// Takes the messages the page posts to window.webkit.messageHandlers.<name> for `view`; each
// one waits for the reply the handler gives, now or later.
using ScriptMessageHandler = std::function<void(JSCValue* message, WebKitScriptMessageReply*)>;
void handle_script_messages(WebKitWebView* view, const char* name, ScriptMessageHandler handler);

// Answers with an error. WebKit reads its text as a C string of UTF-8: a broken sequence would
// turn it into none at all (the page's promise would then resolve, with undefined), and a NUL
// would cut it short; so the text goes as whole, valid UTF-8.
void reply_error(WebKitScriptMessageReply* reply, std::string message);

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
