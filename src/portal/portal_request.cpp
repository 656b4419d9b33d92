#include "portal/portal_request.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pelvan/handle.h"
#include "portal/portal_body.h"
#include "portal/portal_headers.h"
#include "shell/base64.h"
#include "trust_roots.h"

namespace portal {

namespace {

constexpr long CONNECT_TIMEOUT_SECONDS = 30;
constexpr int MAX_REDIRECTS = 4;
// Statuses from here to there with a location header are redirects; 399 is not one.
constexpr long FIRST_REDIRECT_STATUS = 300;
constexpr long LAST_REDIRECT_STATUS = 398;
// Redirects after which every method but GET and HEAD becomes GET.
constexpr std::array METHOD_CHANGING_REDIRECTS{301L, 302L, 303L};
// Redirects that keep the method, followed only for methods without a body.
constexpr std::array METHOD_KEEPING_REDIRECTS{307L, 308L};
// No Content and Not Modified carry no body, whatever their headers announce.
constexpr std::array BODILESS_STATUSES{204L, 304L};

bool is_one_of(long status, const auto& statuses) {
  return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

using EasyPtr = pelvan::Handle<CURL, curl_easy_cleanup>;
using SlistPtr = pelvan::Handle<curl_slist, curl_slist_free_all>;
using UrlPtr = pelvan::Handle<CURLU, curl_url_cleanup>;
using CurlTextPtr = pelvan::Handle<char, curl_free>;

// One request of the chain: the first, or one made for a redirect.
struct Hop {
  std::string url;
  std::string method;
  std::optional<std::string> body;
  OutgoingHeaders headers;
};

// What the client's callbacks collect during one exchange.
struct Transfer {
  bool head = false;
  ResponseHeaders headers;
  std::optional<BodySink> body;
  bool too_many_fields = false;
  bool head_answered = false;  // a HEAD request's answer is complete: the transfer was stopped
};

// "<url>: <what>[: <detail>]", the form the page reads the client's failures in.
std::unexpected<shell::Error> client_error(std::string_view url, std::string_view what,
                                           std::string_view detail,
                                           shell::ErrorKind kind = shell::ErrorKind::network) {
  std::string text = std::string(url) + ": " + std::string(what);
  if (!detail.empty())
    text += ": " + std::string(detail);
  return shell::fail(kind, std::move(text));
}

bool is_head(std::string_view method) {
  return shell::ascii_lower(method) == "head";
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.headers.add_line(std::string_view(data, size * count))) {
    transfer.too_many_fields = true;
    return 0;
  }
  // The client is not told that a HEAD answer has no body (it would then send no request body
  // either), so it is stopped here, where the answer is complete.
  if (transfer.head && transfer.headers.complete()) {
    transfer.head_answered = true;
    return 0;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.body)
    transfer.body.emplace(is_gzip_encoding(transfer.headers.first("content-encoding")));
  // Refusing bytes ends the transfer; the outcome is read from the sink afterwards.
  return transfer.body->take(std::string_view(data, size * count)) ? size * count : 0;
}

std::string user_agent() {
  return std::string("curl/") + curl_version_info(CURLVERSION_NOW)->version;
}

// The client's own header rules, as lines for the header list.
shell::Result<SlistPtr> header_list(const Hop& hop) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : hop.headers) {
    // The client drops "Name:" lines with nothing after the colon; ";" sends them empty.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!has_header(hop.headers, "accept-encoding") && !has_header(hop.headers, "range")) {
    lines.emplace_back("accept-encoding: gzip");
  }
  if (hop.body) {
    // Without these the client would add a form content type and, for large bodies, wait
    // for a 100-continue: neither is the page's.
    if (!has_header(hop.headers, "content-type"))
      lines.emplace_back("Content-Type:");
    if (!has_header(hop.headers, "expect"))
      lines.emplace_back("Expect:");
  }
  SlistPtr list;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    // A header left out would change the request: better none at all.
    if (!grown)
      return client_error(hop.url, "network error", "out of memory");
    (void)list.release();
    list.reset(grown);
  }
  return list;
}

// Sets options in order and keeps the first one the client refuses: a request without it
// would not be the one asked for.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  template <typename Value>
  Options& set(CURLoption option, Value value) {
    if (refused_ == CURLE_OK)
      refused_ = curl_easy_setopt(easy_, option, value);
    return *this;
  }
  CURLcode refused() const noexcept { return refused_; }

 private:
  CURL* easy_;
  CURLcode refused_ = CURLE_OK;
};

CURLcode configure(CURL* easy, const Hop& hop, curl_slist* headers, Transfer& transfer,
                   std::span<const std::uint8_t> trust_roots, char* error_buffer) {
  Options options(easy);
  options.set(CURLOPT_ERRORBUFFER, error_buffer)
      .set(CURLOPT_URL, hop.url.c_str())
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_SECONDS)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      // An empty proxy and a no-proxy list of "*" keep the environment's proxy settings out.
      .set(CURLOPT_PROXY, "")
      .set(CURLOPT_NOPROXY, "*");
  curl_blob roots{const_cast<std::uint8_t*>(trust_roots.data()), trust_roots.size(),
                  CURL_BLOB_NOCOPY};
  options.set(CURLOPT_CAINFO_BLOB, &roots)
      .set(CURLOPT_CAINFO, static_cast<const char*>(nullptr))
      .set(CURLOPT_CAPATH, static_cast<const char*>(nullptr))
      .set(CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  if (!has_header(hop.headers, "user-agent"))
    options.set(CURLOPT_USERAGENT, user_agent().c_str());
  options.set(CURLOPT_HTTPHEADER, headers);
  if (hop.body) {
    options.set(CURLOPT_POSTFIELDS, hop.body->data())
        .set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
  }
  options.set(CURLOPT_HEADERFUNCTION, on_header)
      .set(CURLOPT_HEADERDATA, &transfer)
      .set(CURLOPT_WRITEFUNCTION, on_body)
      .set(CURLOPT_WRITEDATA, &transfer);
  return options.refused();
}

std::string_view failure_kind(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return "bad URL";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "name lookup failed";
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return "connection failed";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // the scheme was checked before: a reply without status
      return "bad status";
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
      return "error reading body";
    default:
      return "network error";
  }
}

// The address parsed by the client's URL rules, with a scheme this client speaks.
shell::Result<UrlPtr> parse_curl_url(const std::string& url) {
  // The client reads the address up to its first NUL: the rest would be left out unseen.
  if (url.find('\0') != std::string::npos)
    return client_error(url, "bad URL", "NUL byte in the address");
  UrlPtr parsed(curl_url());
  if (!parsed)
    return client_error(url, "bad URL", "out of memory");
  if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0)) {
    return client_error(url, "bad URL", curl_url_strerror(code));
  }
  char* raw = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw, 0);
  const CurlTextPtr scheme(raw);
  const std::string_view name = scheme ? scheme.get() : "";
  if (name != "http" && name != "https") {
    return client_error(url, "scheme not supported", name);
  }
  return parsed;
}

struct Answer {
  long status = 0;
  ResponseHeaders headers;
  std::optional<BodySink> body;
};

// One exchange on the handle; error: the client's text.
shell::Result<Answer> exchange(CURL* easy, const Hop& hop,
                               std::span<const std::uint8_t> trust_roots) {
  Transfer transfer;
  transfer.head = is_head(hop.method);
  auto headers = header_list(hop);
  if (!headers)
    return std::unexpected(std::move(headers.error()));
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (const CURLcode refused =
          configure(easy, hop, headers->get(), transfer, trust_roots, error_buffer)) {
    curl_easy_reset(easy);
    return client_error(
        hop.url, "network error",
        std::string("the client refused a request setting: ") + curl_easy_strerror(refused));
  }
  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // The handle keeps its connections but must not point at this call's buffers any more.
  curl_easy_reset(easy);
  if (transfer.too_many_fields) {
    return client_error(hop.url, "bad status",
                        "more than " + std::to_string(MAX_RESPONSE_FIELDS) + " header fields");
  }
  // A refused write is a stop of our own: the body sink's (cut or corrupt, it tells which), or
  // the end of a HEAD answer.
  const bool stopped = transfer.body || transfer.head_answered;
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && stopped)) {
    const std::string_view detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    return client_error(hop.url, failure_kind(code), detail);
  }
  // The client takes the end of the connection as the end of a header block: it is not.
  if (!transfer.headers.complete()) {
    return client_error(hop.url, "network error", "the answer ended inside its header block");
  }
  return Answer{status, std::move(transfer.headers), std::move(transfer.body)};
}

// The next request of the chain, or nothing when this response is the final one.
shell::Result<std::optional<Hop>> redirect(const Hop& hop, const Answer& answer, CURLU* base) {
  const long status = answer.status;
  const auto location = answer.headers.first("location");
  if (!location)
    return std::nullopt;
  std::string method;
  if (is_one_of(status, METHOD_CHANGING_REDIRECTS)) {
    method = hop.method == "GET" || hop.method == "HEAD" ? hop.method : "GET";
  } else if (is_one_of(status, METHOD_KEEPING_REDIRECTS)) {
    if (hop.method != "GET" && hop.method != "HEAD" && hop.method != "OPTIONS" &&
        hop.method != "TRACE") {
      return std::nullopt;
    }
    method = hop.method;
  } else {
    return std::nullopt;
  }
  UrlPtr target(curl_url_dup(base));
  const std::string where(*location);
  if (!target)
    return client_error(hop.url, "bad redirection", "out of memory");
  if (const CURLUcode code = curl_url_set(target.get(), CURLUPART_URL, where.c_str(), 0)) {
    return client_error(hop.url, "bad redirection", curl_url_strerror(code));
  }
  char* raw = nullptr;
  curl_url_get(target.get(), CURLUPART_URL, &raw, 0);
  const CurlTextPtr resolved(raw);
  if (!resolved)
    return client_error(hop.url, "bad redirection", where);
  Hop next{resolved.get(), std::move(method), std::nullopt, hop.headers};
  drop_redirect_headers(next.headers);
  return next;
}

shell::Result<PortalResponse> final_response(const Hop& hop, Answer answer) {
  const bool empty = is_head(hop.method) || is_one_of(answer.status, BODILESS_STATUSES);
  std::string body;
  if (answer.body && !empty) {
    auto read = std::move(*answer.body).finish();
    if (!read)
      return client_error(hop.url, "error reading body", read.error().message);
    body = std::move(*read);
  }
  PortalResponse response;
  response.status = static_cast<std::uint16_t>(answer.status);
  response.headers = answer.headers.to_map();
  if (!empty && is_gzip_encoding(answer.headers.first("content-encoding"))) {
    // Decoded here: the announced encoding and length no longer describe the body.
    response.headers.erase("content-encoding");
    response.headers.erase("content-length");
  }
  response.body = shell::base64_encode(body);
  return response;
}

// Releases the calling thread's OpenSSL state when the exchange is over.
struct OpensslThreadRelease {
  OpensslThreadRelease() = default;
  OpensslThreadRelease(const OpensslThreadRelease&) = delete;
  OpensslThreadRelease& operator=(const OpensslThreadRelease&) = delete;
  ~OpensslThreadRelease() { OPENSSL_thread_stop(); }
};

}  // namespace

std::span<const std::uint8_t> builtin_trust_roots() {
  return pelvan_builtin_roots;
}

shell::Result<PortalResponse> fetch_from_portal(PortalRequest request,
                                                std::span<const std::uint8_t> trust_roots) {
  // Declared first, so it runs after the client is gone: pool threads may be reaped at any
  // moment, even while the process exits, and OpenSSL state left on them would then be freed
  // twice (by the thread's exit and by OpenSSL's exit-time clean-up).
  const OpensslThreadRelease release_thread_state;
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  auto headers = outgoing_headers(request.headers);
  if (!headers)
    return std::unexpected(std::move(headers.error()));
  // The method becomes the first word of the request line: no blanks or line breaks in it.
  if (!is_token(request.method)) {
    return client_error(request.url, "bad method", "not an HTTP token",
                        shell::ErrorKind::invalid_arguments);
  }
  EasyPtr easy(curl_ready ? curl_easy_init() : nullptr);
  if (!easy)
    return client_error(request.url, "network error", "no HTTP client");

  Hop hop{std::move(request.url), std::move(request.method), std::move(request.body),
          std::move(*headers)};
  for (int followed = 0;; ++followed) {
    auto base = parse_curl_url(hop.url);
    if (!base)
      return std::unexpected(std::move(base.error()));
    auto answer = exchange(easy.get(), hop, trust_roots);
    if (!answer)
      return std::unexpected(std::move(answer.error()));
    const bool redirect_status =
        answer->status >= FIRST_REDIRECT_STATUS && answer->status <= LAST_REDIRECT_STATUS;
    if (redirect_status && followed == MAX_REDIRECTS) {
      return client_error(hop.url, "too many redirects",
                          std::to_string(MAX_REDIRECTS) + " were followed");
    }
    auto next =
        redirect_status ? redirect(hop, *answer, base->get()) : shell::Result<std::optional<Hop>>();
    if (!next)
      return std::unexpected(std::move(next.error()));
    if (!*next)
      return final_response(hop, std::move(*answer));
    hop = std::move(**next);
  }
}

}  // namespace portal
