// Every address the webview is about to open, as the navigation hook hands it on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contract.h"
#include "shell/ascii.h"
#include "shell/url.h"

namespace {

using fuzz::contract;

bool has_upper_ascii(std::string_view text) {
  return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

bool has_control(std::string_view text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool starts_with_scheme(std::string_view text, std::string_view scheme) {
  return text.size() > scheme.size() && text[scheme.size()] == ':' &&
         shell::ascii_lower(text.substr(0, scheme.size())) == scheme;
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  // The hook gets a C string from the webview.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto url = shell::parse_url(text.c_str());
  if (!url)
    return 0;
  contract(!url->scheme.empty() && !has_upper_ascii(url->scheme), "a scheme is lower case");
  contract(url->has_host || url->host.empty(), "no host, no host name");
  // The handler judges scheme and host, the webview or the desktop opens the text: all three
  // come from one reading, so the text names the judged scheme and holds nothing a second
  // reader would drop or read otherwise.
  contract(starts_with_scheme(url->text, url->scheme), "the text starts with the scheme");
  contract(!has_control(url->text), "the text holds no control");
  contract(url->text.front() != ' ' && url->text.back() != ' ',
           "the text holds no blank at an end");
  // Blanks stay where the webview keeps them ("tel:+49 30 123456"), in no host or web address.
  const bool web = url->scheme == "http" || url->scheme == "https";
  const bool authority = url->text.substr(url->scheme.size() + 1).starts_with("//");
  contract(url->text.find(' ') == std::string::npos || (!web && !authority),
           "a blank stands only in an address without an authority");
  if (!web)
    return 0;
  contract(!has_upper_ascii(url->host), "a web host is lower case");
  // The webview hands these over in their standard form, always with "//" and a host; other
  // spellings ("http:x") never reach the hook.
  if (text.find("://") != url->scheme.size())
    return 0;
  // The handler decides on the host; the webview then opens the text. Both must name the same
  // place: read again, the text gives the same address.
  const auto again = shell::parse_url(url->text);
  if (!contract(again.has_value(), "the serialised address reads again"))
    return 0;
  contract(
      again->scheme == url->scheme && again->has_host == url->has_host && again->host == url->host,
      "the serialised address names the same host");
  contract(again->text == url->text, "a serialised address is stable");
  return 0;
}
