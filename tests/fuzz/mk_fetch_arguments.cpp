// The arguments a page hands mk_fetch: decoded, then checked before anything goes on the wire.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "contract.h"
#include "portal/portal_headers.h"
#include "portal/portal_host.h"
#include "portal/portal_json.h"
#include "shell/invoke_key.h"
#include "shell/invoke_message.h"

namespace {

using fuzz::contract;

// A fixed key, which fuzz_one() also sends as the message's key, so that the input gets past the
// key check and reaches the argument decoder.
const shell::InvokeKey KEY({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                            0xcc, 0xdd, 0xee, 0xff});

bool holds_line_break_or_nul(std::string_view text) {
  // The length is given because the literal holds a NUL: without it the view would end after
  // "\r\n" and NUL would go unnoticed.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

void check_headers(const portal::OutgoingHeaders& headers) {
  for (const portal::OutgoingHeader& header : headers) {
    contract(portal::is_token(header.name), "a header name sent is a token");
    // Header names are case-insensitive, so "HOST" has to be caught like "host".
    const std::string lower = shell::ascii_lower(header.name);
    contract(lower != "host" && lower != "content-length",
             "Host and Content-Length are the client's");
    contract(!holds_line_break_or_nul(header.value), "a header value sent holds no CR, LF or NUL");
    contract(portal::is_field_value(header.value), "a header value sent is visible ASCII");
    // The empty test comes first, since front() and back() need at least one character.
    contract(
        header.value.empty() || (!is_blank(header.value.front()) && !is_blank(header.value.back())),
        "a header value sent is trimmed");
  }
  // drop_redirect_headers() edits the list in place, so it works on a copy and the caller's
  // headers stay as they were.
  portal::OutgoingHeaders redirected = headers;
  portal::drop_redirect_headers(redirected);
  for (const portal::OutgoingHeader& header : redirected) {
    const std::string lower = shell::ascii_lower(header.name);
    contract(lower != "cookie" && lower != "authorization", "a redirect carries no credentials");
  }
}

// An address mk_fetch accepts is one the client, too, reads as the portal's.
void check_portal_address(const std::string& url) {
  // Only addresses with the portal's prefix are of interest. The prefix is a plain text match, so
  // libcurl's own parser then says which host it would read from the same text.
  if (!url.starts_with(portal::PORTAL_PREFIX))
    return;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  // An address libcurl cannot parse yields no host to compare, so the check ends without a
  // verdict.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
    return;
  // curl_url_get() allocates the host string and the caller must release it with curl_free().
  // Ownership is taken only after success, when the pointer is set.
  const std::unique_ptr<char, decltype(&curl_free)> owned(host, curl_free);
  contract(std::string_view(host) == portal::PORTAL_HOST, "an accepted address goes to the portal");
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string args(reinterpret_cast<const char*>(data), size);
  // The whole input is the argument text; command and key are fixed. Text that is refused here
  // never becomes a request, which is a valid outcome.
  const auto message = shell::read_invoke_message(KEY, "mk_fetch", args, KEY.text());
  if (!message)
    return 0;
  const auto request = portal::decode_portal_request(message->arguments);
  if (!request) {
    const shell::Error& refusal = request.error();
    // A message starting with "invalid args ``" would name an empty argument, and one ending in ":
    // " would lack its description.
    contract(refusal.kind == shell::ErrorKind::invalid_arguments &&
                 refusal.message.starts_with("invalid args `") &&
                 !refusal.message.starts_with("invalid args ``") &&
                 !refusal.message.ends_with(": "),
             "a refused argument is named and described");
    return 0;
  }
  // A refused header does not end the run: the method and the address are still checked below.
  const auto headers = portal::outgoing_headers(request->headers);
  if (headers)
    check_headers(*headers);
  else
    contract(headers.error().message.starts_with("bad header: "), "a refused header says so");
  // A method that is not a token is skipped. For one that passes, this confirms that is_token()
  // lets through no space, CR, LF or NUL that could split the request line.
  if (portal::is_token(request->method)) {
    contract(
        !holds_line_break_or_nul(request->method) && request->method.find(' ') == std::string::npos,
        "a method sent is one word");
  }
  check_portal_address(request->url);
  return 0;
}
