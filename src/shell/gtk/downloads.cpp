#include "downloads.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "shell/download_name.h"

namespace shell {
namespace {

// Where the reserved file of a download lives, so a failed download can take it away again.
constexpr char RESERVED_KEY[] = "shell-download-reserved";

std::filesystem::path download_folder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir != nullptr && *dir != '\0')
    return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const std::string name = safe_download_name(suggested != nullptr ? suggested : "");
  const auto path = reserve_download_path(download_folder(), name);
  if (!path) {
    g_printerr("Download of \"%s\" not saved: %s\n", name.c_str(), path.error().message.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), RESERVED_KEY, g_strdup(path->c_str()), g_free);
  // The empty file is ours: it holds the name against other writers until the data is in.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  const auto* reserved =
      static_cast<const char*>(g_object_get_data(G_OBJECT(download), RESERVED_KEY));
  if (reserved == nullptr)
    return;  // cancelled before a file was made, and reported then
  g_printerr("Download to %s failed: %s\n", reserved, error->message);
  std::error_code ignored;
  std::filesystem::remove(reserved, ignored);
}

// Emitted after "failed" as well.
void on_finished(WebKitDownload*, gpointer tally) {
  --static_cast<DownloadTally*>(tally)->running;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& tally = *static_cast<DownloadTally*>(data);
  // Downloads the program starts itself were never asked for.
  if (tally.asked > 0)
    --tally.asked;
  ++tally.running;
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), &tally);
}

// Sees every request before the navigation hook decides it, and decides nothing.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer tally) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri != nullptr && g_str_has_prefix(uri, "blob:"))
    ++static_cast<DownloadTally*>(tally)->asked;
  return FALSE;
}

}  // namespace

void handle_downloads(WebKitWebContext* context, DownloadTally& tally) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &tally);
}

void count_saves(WebKitWebView* view, DownloadTally& tally) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &tally);
}

}  // namespace shell
