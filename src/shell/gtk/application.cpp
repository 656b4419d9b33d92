#include <gio/gio.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app_state.h"
#include "network_process.h"
#include "shell/app.h"
#include "shell/fail_fast.h"
#include "shell/native.h"

namespace shell {
namespace {

// WebKit's network process ends within tens of milliseconds once let go; the bound only
// keeps a hung one from holding up the end.
constexpr std::chrono::milliseconds WAIT_FOR_STORAGE{3000};

gboolean run_setup_hook(gpointer data) {
  const auto& state = *static_cast<const std::shared_ptr<AppState>*>(data);
  if (!state->setup)
    return G_SOURCE_REMOVE;
  if (auto done = state->setup(AppHandle(state)); !done) {
    fail_fast("Failed to setup app: error encountered during setup hook: " + done.error().message);
  }
  return G_SOURCE_REMOVE;
}

const NativeWindow* find_window(const AppHandle& app, std::string_view label) {
  const auto& windows = state_of(app).windows;
  const auto found = windows.find(label);
  return found == windows.end() ? nullptr : &found->second;
}

}  // namespace

const Context& AppHandle::context() const {
  return state_->context;
}

Result<void> AppHandle::open_url(const std::string& url) const {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw))
    return {};
  const GErrorPtr error(raw);
  return fail(ErrorKind::failed, error ? error->message : "the address could not be opened");
}

void App::run() {
  state_->loop.reset(g_main_loop_new(nullptr, FALSE));
  // run() never returns, so state_ outlives the idle call.
  g_idle_add(run_setup_hook, &state_);
  g_main_loop_run(state_->loop.get());
  // The last window has closed. What the page stored is on disk only once WebKit's network
  // process has written it, which it does as it ends.
  end_web_context(std::move(state_->web_context), WAIT_FOR_STORAGE);
  // Commands' exchanges may still be under way on other threads, inside libraries whose
  // exit-time clean-up would free their state under them; nobody waits for those answers any
  // more. So the process ends at once, without exit handlers, and the exchanges end with it.
  std::fflush(nullptr);
  _exit(0);
}

GtkWindow* native_window(const AppHandle& app, std::string_view label) {
  const NativeWindow* window = find_window(app, label);
  return window ? window->window : nullptr;
}

WebKitWebView* native_webview(const AppHandle& app, std::string_view label) {
  const NativeWindow* window = find_window(app, label);
  return window ? window->webview : nullptr;
}

}  // namespace shell
