#include "shell/url.h"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include "shell/ascii.h"
#include "shell/gobject_ptr.h"
#include "web_host.h"

namespace shell {
namespace {

using GUriPtr = pelvan::Handle<GUri, g_uri_unref>;

std::string take_string(gchar* text) {
  const GPtr<gchar> owned(text);
  return owned ? owned.get() : "";
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Whether the text names a host or other authority after its scheme ("//"); web addresses
// always do, however they are written.
bool has_authority(std::string_view text, bool web) {
  return web || text.substr(text.find(':') + 1).starts_with("//");
}

// The address as the webview reads it: tabs and newlines are dropped wherever they stand, and
// blanks and controls at either end. GLib's relaxed reading drops some of them on its own, so
// both readings start from this one text.
std::string without_ignored(std::string_view text) {
  const auto ignored_at_end = [](unsigned char c) { return c <= 0x20; };
  const auto first = std::ranges::find_if_not(text, ignored_at_end);
  const auto last = std::ranges::find_if_not(text | std::views::reverse, ignored_at_end).base();
  std::string kept;
  if (first < last)
    std::ranges::copy_if(first, last, std::back_inserter(kept),
                         [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return kept;
}

// The scheme as the text spells it, lower-cased; empty when the text has none.
std::string scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos)
    return {};
  return ascii_lower(std::string(text.substr(0, colon)));
}

// The webview reads a web address the way browsers do: any run of "/" and "\" after the
// scheme opens the host, and "\" is a "/" up to the query. GLib's reading differs there
// ("http:localhost" has no host for it), so such text is put into the common form first.
std::string web_form(std::string_view text) {
  const auto colon = text.find(':');
  std::string rest(text.substr(colon + 1));
  const auto end = std::min(rest.find_first_of("?#"), rest.size());
  std::replace(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
  rest.erase(0, rest.find_first_not_of('/'));
  return std::string(text.substr(0, colon)) + "://" + rest;
}

// Path, query and fragment of a web address as written. GLib's reading decodes escaped letters,
// digits and "-._~", which turns "%%666" into the escape "%f6" of another byte.
struct WrittenTail {
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

WrittenTail written_tail(std::string_view web_text) {
  const auto authority = web_text.find("://") + 3;
  std::string_view rest =
      web_text.substr(std::min(web_text.find_first_of("/?#", authority), web_text.size()));
  WrittenTail tail;
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    tail.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    tail.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  tail.path = rest;
  return tail;
}

const char* c_str_or_null(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

}  // namespace

std::optional<Url> parse_url(std::string_view given) {
  const std::string text = without_ignored(given);
  const std::string scheme = scheme_of(text);
  const bool web = is_web_scheme(scheme);
  // The webview hands over no address with a control inside, and blanks only in an address
  // without an authority ("tel:+49 30 123456"), as written. Elsewhere it escapes them or
  // refuses the address, by part and scheme, and GLib has its own way: not guessed at.
  if (std::ranges::any_of(text, is_control) ||
      (text.find(' ') != std::string::npos && has_authority(text, web)))
    return std::nullopt;
  const std::string owned = web ? web_form(text) : std::string(text);
  // Escapes stay as written, in the host too: decoding one and writing it back would make
  // another address of it. Relaxed, since a bare "%" is an ordinary character to the webview.
  constexpr auto flags =
      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_PARSE_RELAXED |
                             G_URI_FLAGS_SCHEME_NORMALIZE);
  GUriPtr uri(g_uri_parse(owned.c_str(), flags, nullptr));
  if (!uri)
    return std::nullopt;

  Url url;
  url.scheme = g_uri_get_scheme(uri.get());
  // The text was read as a web address or not by this scheme: GLib must have read the same.
  if (url.scheme != scheme)
    return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  // "file:///x" parses with an empty host; it has none, like "mailto:".
  url.has_host = host != nullptr && *host != '\0';
  if (url.has_host)
    url.host = host;
  url.text = owned;
  if (!web)
    return url;

  // A web address always has a host the webview can use. A path that does not start at a "/"
  // ("https://a;b" read relaxed) is part of the host to the webview, a host GLib cannot write.
  const char* path = g_uri_get_path(uri.get());
  if (!url.has_host || !webview_reads_host(host) || (*path != '\0' && *path != '/'))
    return std::nullopt;
  // Web hosts are case-insensitive: serialise them the way a browser would.
  url.host = ascii_lower(url.host);
  const WrittenTail tail = written_tail(owned);
  GUriPtr normal(g_uri_build(flags, url.scheme.c_str(), g_uri_get_userinfo(uri.get()),
                             url.host.c_str(), g_uri_get_port(uri.get()), tail.path.c_str(),
                             c_str_or_null(tail.query), c_str_or_null(tail.fragment)));
  url.text = take_string(g_uri_to_string(normal.get()));
  return url;
}

}  // namespace shell
