#pragma once
// Which hosts of "http" and "https" addresses the webview's own address reading takes.

namespace shell {

// `host` as GLib reads it from a web address: escapes as written, an IPv6 address without its
// brackets. True when the webview reads it as a host too: a valid IPv6 address without a zone,
// or a name whose escapes stand for UTF-8 and that the webview's international name rules map
// to an ASCII name with no separator or control that, when it ends in a number, is an IPv4
// address.
bool webview_reads_host(const char* host);

}  // namespace shell
