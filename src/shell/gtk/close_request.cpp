#include "close_request.h"

#include <chrono>
#include <memory>

#include "loop_wait.h"
#include "shell/gobject_ptr.h"

namespace shell {
namespace {

// A save of a few megabytes takes a fraction of a second; the bound only keeps a hung page from
// holding up the end.
constexpr std::chrono::milliseconds WAIT_FOR_SAVES{3000};

// WebKit hands the page one input event at a time, the next once the page has taken the one
// before, and the page answers a question only after everything that came before it. A click
// just before the close may still wait behind the event in flight, its button's press and a
// move of the pointer in between; once the page has answered this many questions in a row, it
// has taken the click, and a save the click began has been asked for.
constexpr int QUESTIONS = 4;

struct Closing {
  WebKitWebView* view;
  const DownloadTally* downloads;
  bool underway = false;
};

// The page's answers so far; shared with the questions still open, which may outlive the wait.
using Answers = std::shared_ptr<int>;

void ask_page(WebKitWebView* view, Answers answers);

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Answers> answers(static_cast<Answers*>(data));
  GError* raw = nullptr;
  const GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  const GErrorPtr error(raw);
  if (++**answers < QUESTIONS)
    ask_page(WEBKIT_WEB_VIEW(view), *answers);
}

void ask_page(WebKitWebView* view, Answers answers) {
  webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, nullptr, on_answer,
                                      new Answers(std::move(answers)));
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  auto& closing = *static_cast<Closing*>(data);
  if (closing.underway)
    return TRUE;
  closing.underway = true;
  gtk_widget_hide(window);
  const auto answers = std::make_shared<int>(0);
  ask_page(closing.view, answers);
  run_loop_until([&] { return *answers == QUESTIONS && closing.downloads->idle(); },
                 WAIT_FOR_SAVES);
  return FALSE;  // GTK destroys the window now
}

}  // namespace

void finish_saves_before_closing(GtkWindow* window, WebKitWebView* view,
                                 const DownloadTally& downloads) {
  g_signal_connect_data(
      window, "delete-event", G_CALLBACK(on_delete), new Closing{view, &downloads},
      [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace shell
