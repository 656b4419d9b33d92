#include "drag_out.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app_state.h"
#include "loop_wait.h"
#include "script_message.h"
#include "shell/base64.h"
#include "shell/drag_file.h"
#include "shell/gobject_ptr.h"
#include "web_storage.h"

namespace shell {
namespace {

constexpr char HANDLER_NAME[] = "shellDragOut";
// How long a drop may wait for its file; the page usually has it long before the drop.
constexpr std::chrono::seconds WAIT_FOR_FILE{15};

using TaskPtr = GObjectPtr<GTask>;

enum class FileState { writing, ready, failed };

struct DragFile {
  FileState state = FileState::writing;
  std::string uri;  // once ready
};

// The drags of one view, by token; a token names one drag for the whole run.
struct DragFiles {
  explicit DragFiles(const AppHandle& app)
      : app(app), folder_uri(drag_folder_uri(state_of(app).drag_run->folder())) {}
  AppHandle app;  // its key, its part of the drag folder and the largest message it takes
  std::string folder_uri;
  std::map<std::string, DragFile, std::less<>> files;
};

using DragFilesPtr = std::shared_ptr<DragFiles>;

// Hands its own reference of the drags to a signal connection, which drops it with the view.
gpointer share(const DragFilesPtr& drags) {
  return new DragFilesPtr(drags);
}
void unshare(gpointer data, GClosure*) {
  delete static_cast<DragFilesPtr*>(data);
}

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Result<void>& outcome) {
  if (!outcome) {
    reply_error(reply, outcome.error().message);
    return;
  }
  const GObjectPtr<JSCValue> done(jsc_value_new_boolean(context, TRUE));
  webkit_script_message_reply_return_value(reply, done.get());
}

struct WriteJob {
  std::weak_ptr<DragFiles> drags;
  std::filesystem::path folder;
  std::string token;
  std::string name;
  std::string data;  // base64
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
  Result<std::filesystem::path> written = fail(ErrorKind::failed, "not written");
};

// Takes the text by value: it is freed before the file is written.
std::optional<std::string> decoded(std::string base64) {
  return base64_decode(base64);
}

void write_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& job = *static_cast<WriteJob*>(data);
  const auto bytes = decoded(std::move(job.data));
  job.written = bytes ? write_drag_file(job.folder, job.token, job.name, *bytes)
                      : fail(ErrorKind::invalid_message, "the dragged file is not base64");
  g_task_return_boolean(task, TRUE);
}

// Back on the main thread: the drag's file is whole now, or never will be.
void on_written(GObject*, GAsyncResult* result, gpointer) {
  auto& job = *static_cast<WriteJob*>(g_task_get_task_data(G_TASK(result)));
  if (const DragFilesPtr drags = job.drags.lock()) {
    DragFile& file = drags->files[job.token];
    file.state = job.written ? FileState::ready : FileState::failed;
    if (job.written) {
      const GPtr<gchar> uri(g_filename_to_uri(job.written->c_str(), nullptr, nullptr));
      file.uri = uri ? uri.get() : "";
      if (file.uri.empty())
        file.state = FileState::failed;
    }
  }
  if (!job.written)
    g_printerr("A dragged file was not written: %s\n", job.written.error().message.c_str());
  answer(job.reply.get(), job.context.get(),
         job.written ? Result<void>() : std::unexpected(job.written.error()));
}

// Checks the message and starts writing its file; the error the page gets otherwise.
Result<void> take_message(const DragFilesPtr& shared, WebKitWebView* view, JSCValue* message,
                          WebKitScriptMessageReply* reply) {
  DragFiles& drags = *shared;
  const AppState& state = state_of(drags.app);
  if (!shows_app_origin(view))
    return fail(ErrorKind::not_allowed, "not allowed");
  const auto key = text_field(message, "key");
  if (!key || !state.invoke_key->matches(*key))
    return fail(ErrorKind::invalid_message, "invalid drag message");
  const auto token = text_field(message, "token");
  const auto name = text_field(message, "name");
  if (!token || !is_drag_token(*token) || !name)
    return fail(ErrorKind::invalid_message, "invalid drag message");
  if (drags.files.contains(*token))
    return fail(ErrorKind::refused, "this drag has its file already");
  // Measured before its text is copied out of the message.
  const auto length = text_length(message, "data");
  // Either way the drag gets no file: a drop waiting for it need not wait any longer.
  if (length && *length > state.max_drag_data) {
    drags.files[*token].state = FileState::failed;
    return fail(ErrorKind::refused, "the dragged file is too large");
  }
  auto data = text_field(message, "data");
  if (!data) {
    // The page could not read the bytes.
    drags.files[*token].state = FileState::failed;
    return fail(ErrorKind::failed, "the dragged file could not be read");
  }
  drags.files[*token].state = FileState::writing;

  auto* job = new WriteJob{
      .drags = shared,
      .folder = state.drag_run->folder(),
      .token = *token,
      .name = std::move(*name),
      .data = std::move(*data),
      .reply = ReplyPtr(webkit_script_message_reply_ref(reply)),
      .context = GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
  };
  const TaskPtr task(g_task_new(nullptr, nullptr, on_written, nullptr));
  g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<WriteJob*>(data); });
  g_task_run_in_thread(task.get(), write_in_thread);
  return {};
}

void on_message(const DragFilesPtr& drags, WebKitWebView* view, JSCValue* message,
                WebKitScriptMessageReply* reply) {
  if (auto taken = take_message(drags, view, message, reply); !taken)
    answer(reply, jsc_value_get_context(message), taken);
}

GdkAtom uri_list() {
  return gdk_atom_intern_static_string("text/uri-list");
}

GdkAtom markup() {
  return gdk_atom_intern_static_string("text/html");
}

std::string_view data_of(GtkSelectionData* data) {
  const int length = gtk_selection_data_get_length(data);
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  if (length <= 0 || bytes == nullptr)
    return {};
  return {bytes, static_cast<std::size_t>(length)};
}

// The page side's entry (the drag's folder) within the data the webview gives a target, and
// the drag's token: the webview puts the entry into the drag's text, link and markup forms.
struct Entry {
  std::string text;
  std::string token;
};

// "<folder's address>/<token>/"
std::optional<Entry> entry_in(const DragFiles& drags, std::string_view data) {
  const std::string folder = drags.folder_uri + "/";
  const std::size_t at = data.find(folder);
  if (drags.folder_uri.empty() || at == std::string_view::npos)
    return std::nullopt;
  const std::string_view rest = data.substr(at + folder.size());
  const std::string_view token = rest.substr(0, DRAG_TOKEN_LENGTH);
  if (!is_drag_token(token) || !rest.substr(DRAG_TOKEN_LENGTH).starts_with('/'))
    return std::nullopt;
  return Entry{folder + std::string(token) + "/", std::string(token)};
}

std::string replaced(std::string_view data, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = data.find(from, at);
    out.append(data.substr(at, found - at));
    if (found == std::string_view::npos)
      return out;
    out.append(to);
    at = found + from.size();
  }
}

// The view itself asks for a drag's data whenever a drag comes over it, its own drags too.
bool asked_by_itself(GtkWidget* view, GdkDragContext* context) {
  GdkWindow* target = gdk_drag_context_get_dest_window(context);
  return target != nullptr && target == gtk_widget_get_window(gtk_widget_get_toplevel(view));
}

// The forms that carry the drag's address: the list, plain text, the link and the markup.
bool names_the_address(GdkAtom target) {
  return target == uri_list() || gtk_targets_include_text(&target, 1) ||
         target == gdk_atom_intern_static_string("_NETSCAPE_URL") || target == markup();
}

void set_flag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
}

// Runs the main loop until the drag's file has settled, the view has gone (its window closed)
// or the wait has gone on too long; the window goes on meanwhile.
const DragFile* wait_for_file(GtkWidget* view, const DragFiles& drags, const std::string& token) {
  const DragFile* file = nullptr;
  const auto settled = [&] {
    const auto found = drags.files.find(token);
    if (found != drags.files.end() && found->second.state != FileState::writing)
      file = &found->second;
    return file != nullptr;
  };
  if (settled())
    return file;
  bool gone = false;
  const gulong destroyed = g_signal_connect_swapped(view, "destroy", G_CALLBACK(set_flag), &gone);
  run_loop_until([&] { return settled() || gone; }, WAIT_FOR_FILE);
  // A view destroyed meanwhile has dropped its handlers, this one with them.
  if (!gone)
    g_signal_handler_disconnect(view, destroyed);
  return file;
}

// Connected after the webview's own handler, which has put the page's data in `data`: where
// that names the drag's folder, it names the drag's file instead.
void on_drag_data_get(GtkWidget* view, GdkDragContext* context, GtkSelectionData* data, guint,
                      guint, gpointer user) {
  // Held here: the view may go while the loop runs, and its connection with it.
  const DragFilesPtr held = *static_cast<DragFilesPtr*>(user);
  const DragFiles& drags = *held;
  const GdkAtom target = gtk_selection_data_get_target(data);
  const std::string_view given = data_of(data);
  const auto entry = entry_in(drags, given);
  if (!entry || !names_the_address(target) || gtk_selection_data_get_format(data) != 8)
    return;
  // A drop inside the window gets neither the folder nor the file: a text field would take
  // the address as its text. Without a file the form is refused rather than handed a folder.
  const DragFile* file =
      asked_by_itself(view, context) ? nullptr : wait_for_file(view, drags, entry->token);
  if (file == nullptr || file->state != FileState::ready) {
    gtk_selection_data_set(data, target, 8, nullptr, -1);
    return;
  }
  if (target == uri_list()) {
    gchar* uris[] = {const_cast<gchar*>(file->uri.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
    return;
  }
  // A file address has its quotes and angle brackets escaped; in markup "&" is left.
  const std::string text = replaced(
      given, entry->text, target == markup() ? replaced(file->uri, "&", "&amp;") : file->uri);
  gtk_selection_data_set(data, gtk_selection_data_get_data_type(data), 8,
                         reinterpret_cast<const guchar*>(text.data()),
                         static_cast<gint>(text.size()));
}

}  // namespace

std::filesystem::path drag_folder(std::string_view identifier) {
  return program_cache_folder(identifier) / "drag-out";
}

std::string drag_folder_uri(const std::filesystem::path& folder) {
  const GPtr<gchar> uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

void install_drag_out(const AppHandle& app, WebKitWebView* view) {
  const auto drags = std::make_shared<DragFiles>(app);
  handle_script_messages(view, HANDLER_NAME,
                         [drags, view](JSCValue* message, WebKitScriptMessageReply* reply) {
                           on_message(drags, view, message, reply);
                         });
  g_signal_connect_data(view, "drag-data-get", G_CALLBACK(on_drag_data_get), share(drags), unshare,
                        G_CONNECT_AFTER);
}

}  // namespace shell
