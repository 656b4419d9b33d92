#include <string>

#include "drag_out.h"
#include "shell/gobject_ptr.h"

namespace shell {
namespace {

// Runs after the page's own "dragstart" handlers (it listens on the window, bubbling), so it
// sees the drag data they set. Everything the page could later replace is taken at the start.
constexpr std::string_view SCRIPT = R"js((() => {
  const handler = window.webkit.messageHandlers.shellDragOut;
  const post = handler.postMessage.bind(handler);
  const key = "@KEY@";
  const folder = "@FOLDER@";
  const load = window.fetch.bind(window);
  const Reader = window.FileReader;
  const draw = window.crypto.getRandomValues.bind(window.crypto);
  const asDataUrl = (blob) =>
    new Promise((resolve, reject) => {
      const reader = new Reader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
  // "type:name:address"; the address has colons of its own.
  const parse = (text) => {
    const first = text.indexOf(":");
    const second = first < 0 ? -1 : text.indexOf(":", first + 1);
    if (second < 0) return null;
    const name = text.slice(first + 1, second);
    const address = text.slice(second + 1);
    return name && address ? { name, address } : null;
  };
  const send = (token, name, data) => post({ key, token, name, data }).catch(() => {});
  window.addEventListener("dragstart", (event) => {
    const transfer = event.dataTransfer;
    if (!transfer || event.defaultPrevented) return;
    let download = null;
    try {
      download = parse(transfer.getData("DownloadURL"));
    } catch {
      return;
    }
    if (!download) return;
    const bytes = draw(new Uint8Array(16));
    let token = "";
    for (let i = 0; i < bytes.length; i++) token += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
    // The drag offers "text/uri-list" only when it is set now; the shell puts the file there.
    try {
      transfer.setData("text/uri-list", folder + "/" + token + "/");
    } catch {
      return;
    }
    load(download.address)
      .then((response) => {
        if (!response.ok) throw new Error(String(response.status));
        return response.blob();
      })
      .then(asDataUrl)
      .then(
        (url) => send(token, download.name, url.slice(url.indexOf(",") + 1)),
        () => send(token, download.name, null),
      );
  });
})();
)js";

void fill(std::string& script, std::string_view placeholder, const std::string& value) {
  script.replace(script.find(placeholder), placeholder.size(), value);
}

}  // namespace

std::string drag_out_script(const InvokeKey& key, const std::filesystem::path& folder) {
  std::string script(SCRIPT);
  fill(script, "@KEY@", key.text());
  // A file address is ASCII without quotes or backslashes: it stands in the text as it is.
  const GPtr<gchar> uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  fill(script, "@FOLDER@", uri ? uri.get() : "");
  return script;
}

}  // namespace shell
