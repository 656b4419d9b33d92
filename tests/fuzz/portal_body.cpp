// The portal's response body as it arrives in pieces: taken as it is, or gunzipped, and cut
// silently at MAX_PORTAL_BODY. Checked against zlib fed the whole input at once.
//
// Input: a flags byte (1: gzip), a piece size byte (0: all at once), then the body bytes.
// Built twice: as it is, and with FUZZ_NEAR_CUT, where the body starts just short of the cut.
// That lead-in costs a 64 MiB body on every run, so it is a target of its own.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "contract.h"
#include "portal/portal_body.h"
#include "portal/portal_request.h"

namespace {

using fuzz::contract;
using portal::MAX_PORTAL_BODY;

constexpr std::size_t SHORT_OF_CUT = 4096;

// What a whole-input decoder makes of the stream: the bytes up to the cut, or up to where it
// failed, and whether it failed before the cut.
struct Reference {
  std::string body;
  bool failed = false;
};

Reference reference_gunzip(std::string_view input, std::size_t limit) {
  Reference ref;
  while (!input.empty() && ref.body.size() < limit) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
      std::abort();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    std::string out(1 << 16, '\0');
    while (status == Z_OK && ref.body.size() < limit) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      status = inflate(&stream, Z_NO_FLUSH);
      ref.body.append(out.data(), out.size() - stream.avail_out);
      if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
        status = Z_BUF_ERROR;  // the input ended inside the member
    }
    const std::size_t used = input.size() - stream.avail_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
      ref.failed = ref.body.size() < limit;
      break;
    }
    input.remove_prefix(used);
  }
  if (ref.body.size() > limit)
    ref.body.resize(limit);
  return ref;
}

Reference reference_plain(std::string_view input, std::size_t limit) {
  return {std::string(input.substr(0, limit)), false};
}

const std::string& zeros() {
  static const std::string bytes(MAX_PORTAL_BODY - SHORT_OF_CUT, '\0');
  return bytes;
}

// One gzip member of zeros that ends SHORT_OF_CUT bytes before the cut.
const std::string& zeros_member() {
  static const std::string member = [] {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      std::abort();
    std::string out(deflateBound(&stream, zeros().size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros().data()));
    stream.avail_in = static_cast<uInt>(zeros().size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
      std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }();
  return member;
}

}  // namespace

int fuzz_one(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  const bool gzip = data[0] & 1;
#ifdef FUZZ_NEAR_CUT
  constexpr bool near_cut = true;
#else
  constexpr bool near_cut = false;
#endif
  const std::size_t piece = data[1] == 0 ? size : data[1];
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  portal::BodySink sink(gzip);
  // The lead-in arrives in one piece; the fuzzer's bytes in its piece size.
  bool wanted = !near_cut || sink.take(gzip ? zeros_member() : zeros());
  for (std::size_t at = 0; at < input.size() && wanted; at += piece)
    wanted = sink.take(input.substr(at, piece));
  const bool full = sink.full();
  auto body = std::move(sink).finish();
  // The lead-in's zeros stand before whatever the fuzzer's bytes make.
  const std::size_t lead = near_cut ? zeros().size() : 0;
  const Reference ref = gzip ? reference_gunzip(input, MAX_PORTAL_BODY - lead)
                             : reference_plain(input, MAX_PORTAL_BODY - lead);

  if (body) {
    contract(body->size() <= MAX_PORTAL_BODY, "a body never exceeds the cut");
    contract(!full || body->size() == MAX_PORTAL_BODY, "a body is marked full only at the cut");
    contract(!ref.failed, "a stream that fails before the cut is an error");
    contract(
        body->size() == lead + ref.body.size() &&
            std::string_view(*body).substr(0, lead) == std::string_view(zeros()).substr(0, lead) &&
            std::string_view(*body).substr(lead) == ref.body,
        "the body is the decoded bytes up to the cut");
  } else {
    contract(gzip, "a body taken as it is cannot fail");
    contract(ref.failed, "only a stream that fails before the cut is an error");
  }
  return 0;
}
