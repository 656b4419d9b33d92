/*
 * Carries a page's script message to a command and sends the outcome back as the page's reply.
 * `on_message` reads the message, checks access and hands an `Invocation` to `route`, which picks
 * a plugin, shell or application handler. The responder travels inside the invocation, so refusals
 * and results leave the same way: `answer` packs them up and `deliver` replies on the main thread.
 */
#include "bridge.h"

#include <memory>
#include <string>

#include "app_state.h"
#include "script_message.h"
#include "shell/access_check.h"
#include "shell/gobject_ptr.h"
#include "shell/invoke_message.h"
#include "shell/utf8.h"
#include "shell/window_queries.h"

namespace shell {
namespace {

// The page script looks its handler up under this same name, so the two must change together.
constexpr char HANDLER_NAME[] = "shellInvoke";

struct PendingAnswer {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
  Result<std::string> outcome;
};

// Runs on the main thread: WebKit objects are touched nowhere else.
gboolean deliver(gpointer data) {
  auto& answer = *static_cast<PendingAnswer*>(data);
  if (!answer.outcome) {
    reply_error(answer.reply.get(), std::move(answer.outcome.error().message));
    return G_SOURCE_REMOVE;
  }
  GObjectPtr<JSCValue> value(
      jsc_value_new_from_json(answer.context.get(), answer.outcome->c_str()));
  if (value) {
    webkit_script_message_reply_return_value(answer.reply.get(), value.get());
  } else {
    // A failed parse returns null and leaves an exception on the page's context; it is cleared so
    // that it does not surface in later calls there.
    jsc_context_clear_exception(answer.context.get());
    reply_error(answer.reply.get(), "the command's result is not JSON");
  }
  return G_SOURCE_REMOVE;
}

// Hands the answer to the main thread, from whichever thread the command finished on.
class ScriptReplyResponder final : public Responder {
 public:
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  void answer(Result<std::string> outcome) override {
    // WebKit reads a value's JSON as a C string of UTF-8, as it reads an error's text.
    if (outcome)
      *outcome = utf8_lossy_without_nul(std::move(*outcome));
    // Moving the members out leaves the responder empty, so it can answer only once.
    auto* pending = new PendingAnswer{std::move(reply_), std::move(context_), std::move(outcome)};
    // On the thread running the main loop this calls `deliver` before returning; while that loop
    // runs, other threads queue it instead.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, pending,
                               [](gpointer data) { delete static_cast<PendingAnswer*>(data); });
  }

 private:
  ReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
};

// A plugin's group first, then the shell's own; nothing when neither has the command.
const Command* find_plugin_command(const AppState& state, const PluginCommand& target) {
  for (const Plugin& plugin : state.plugins) {
    // A name match ends the search: a command this plugin lacks is not looked for in the shell's
    // groups, even under the same name.
    if (plugin.name == target.plugin) {
      const CommandGroup group{plugin.name, plugin.commands};
      return find_command({&group, 1}, target.plugin, target.command);
    }
  }
  return find_command(query_groups(), target.plugin, target.command);
}

// Returns a reference, so a plugin without an entry gets the one static default scope rather than
// a temporary.
const PluginScope& scope_of(const AppState& state, std::string_view plugin) {
  static const PluginScope none;
  const auto& scopes = state.context.access.plugin_scopes;
  const auto found = scopes.find(std::string(plugin));
  return found == scopes.end() ? none : found->second;
}

void route(const AppHandle& app, const Caller& caller, Invocation& invocation) {
  const AppState& state = state_of(app);
  // A name that parses as a plugin command never reaches the application's handler: if no group
  // has it, it falls through to the rejection below, as does a plain name when no handler is set.
  if (const auto target = plugin_command(invocation.command())) {
    if (const Command* command = find_plugin_command(state, *target)) {
      const CommandCall call{app, caller.window, scope_of(state, target->plugin)};
      command->handler(call, invocation);
      return;
    }
  } else if (state.handler) {
    state.handler(invocation);
    return;
  }
  invocation.reject(command_not_found(invocation.command()));
}

void on_message(const AppHandle& app, WebKitWebView* view, const std::string& label,
                JSCValue* message, WebKitScriptMessageReply* reply) {
  const AppState& state = state_of(app);
  // Made before the message is read, so that a message that fails to read still gets a reply.
  auto responder = std::make_unique<ScriptReplyResponder>(reply, jsc_value_get_context(message));
  auto request = read_invoke_message(*state.invoke_key, text_field(message, "cmd"),
                                     text_field(message, "args"), text_field(message, "key"));
  if (!request) {
    responder->answer(std::unexpected(std::move(request.error())));
    return;
  }
  Invocation invocation(std::move(request->command), std::move(request->arguments),
                        std::move(responder));
  // Labels are those of the window; a window holds exactly one webview.
  const Caller caller{label, label, shows_app_origin(view)};
  // Comes before `route`, so a refused command's handler never runs.
  if (auto allowed = check_access(state.context.access, invocation.command(), caller); !allowed) {
    invocation.reject(std::move(allowed.error()));
    return;
  }
  route(app, caller, invocation);
}

}  // namespace

void install_bridge(const AppHandle& app, WebKitWebView* view, const std::string& window_label) {
  handle_script_messages(
      view, HANDLER_NAME,
      [app, view, window_label](JSCValue* message, WebKitScriptMessageReply* reply) {
        on_message(app, view, window_label, message, reply);
      });
}

}  // namespace shell
