#pragma once
// Drags out of a page that carry "DownloadURL" data ("type:name:address") give other programs
// a file: the page side writes the bytes into the drag folder through the shell, and the drag
// offers that file as "text/uri-list".

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/invoke_key.h"

namespace shell {

// The folder of the drag files of all runs, in the program's own part of the user's cache.
std::filesystem::path drag_folder(std::string_view identifier);

// The address by which the page side names `folder`, without a "/" at its end; "" when it has
// none.
std::string drag_folder_uri(const std::filesystem::path& folder);

// The page side: on a drag with "DownloadURL" data it offers a "text/uri-list" entry that
// names the drag's folder in `folder`, then reads the bytes and sends them with the key.
std::string drag_out_script(const InvokeKey& key, const std::filesystem::path& folder);

// Takes the page side's files for `view` into this run's part of the drag folder and hands them
// to the drags it starts; call before the view loads anything, once the run holds its part.
void install_drag_out(const AppHandle& app, WebKitWebView* view);

}  // namespace shell
