// The page side of dragging out, injected into every local document. On a drag with
// "DownloadURL" data ("type:name:address") it offers a "text/uri-list" entry that names the
// drag's folder, then reads the bytes and sends them to the shell with the run's key. The shell
// calls this function with { key, folder, tokenBytes }: the run's key, the address of this
// run's drag folder and how many random bytes name a drag.
//
// It runs after the page's own "dragstart" handlers (it listens on the window, bubbling), so it
// sees the drag data they set. Everything the page could later replace is taken at the start.
(({ key, folder, tokenBytes }) => {
  const handler = window.webkit.messageHandlers.shellDragOut;
  const post = handler.postMessage.bind(handler);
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
  // Lower-case hex digits, two a byte.
  const newToken = () => {
    const bytes = draw(new Uint8Array(tokenBytes));
    let token = "";
    for (let i = 0; i < bytes.length; i++) token += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
    return token;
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
    const token = newToken();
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
})
