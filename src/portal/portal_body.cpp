#include "portal/portal_body.h"

#include <zlib.h>

#include <array>
#include <utility>

#include "portal/portal_request.h"

namespace portal {

namespace {

// zlib reads a gzip wrapper, not its own, when 16 is added to the window size.
constexpr int GZIP_WINDOW_BITS = 16 + MAX_WBITS;
// Decoded bytes are taken in pieces of this size.
constexpr std::size_t INFLATE_CHUNK_BYTES = 64 * 1024;

}  // namespace

struct BodySink::Inflater {
  z_stream stream{};
  bool ready = false;
  bool at_member_end = false;  // a whole gzip member has been decoded

  Inflater() { ready = inflateInit2(&stream, GZIP_WINDOW_BITS) == Z_OK; }
  ~Inflater() {
    if (ready)
      inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

BodySink::BodySink(bool gunzip) : inflater_(gunzip ? std::make_unique<Inflater>() : nullptr) {
  if (inflater_ && !inflater_->ready)
    error_ = "cannot start the gzip decoder";
}

BodySink::BodySink(BodySink&&) noexcept = default;
BodySink& BodySink::operator=(BodySink&&) noexcept = default;
BodySink::~BodySink() = default;

bool BodySink::take(std::string_view bytes) {
  if (full_ || error_)
    return false;
  if (!inflater_)
    return append(bytes);
  return inflate_more(bytes);
}

bool BodySink::append(std::string_view decoded) {
  const std::size_t room = MAX_PORTAL_BODY - body_.size();
  if (decoded.size() > room) {
    body_.append(decoded.substr(0, room));
    full_ = true;
    return false;
  }
  body_.append(decoded);
  return true;
}

bool BodySink::inflate_more(std::string_view input) {
  z_stream& stream = inflater_->stream;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  std::array<char, INFLATE_CHUNK_BYTES> out;
  for (;;) {
    if (inflater_->at_member_end) {
      if (stream.avail_in == 0)
        break;
      // Concatenated members make one stream.
      inflateReset(&stream);
      inflater_->at_member_end = false;
    }
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const bool corrupt = status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR;
    // The bytes decoded before a fault come first: if they reach the cut, the fault lies in
    // what is cut away anyway.
    const std::size_t produced = out.size() - stream.avail_out;
    if (!append(std::string_view(out.data(), produced)))
      return false;
    if (corrupt) {
      error_ = std::string("corrupt gzip stream: ") + (stream.msg ? stream.msg : "invalid data");
      return false;
    }
    if (status == Z_STREAM_END) {
      inflater_->at_member_end = true;
      continue;
    }
    // Room left in the output means zlib has used up all the input it was given.
    if (stream.avail_out != 0)
      break;
  }
  return true;
}

shell::Result<std::string> BodySink::finish() && {
  if (error_)
    return shell::fail(shell::ErrorKind::network, std::move(*error_));
  if (inflater_ && !full_ && !inflater_->at_member_end && inflater_->stream.total_in > 0) {
    return shell::fail(shell::ErrorKind::network, "corrupt gzip stream: the stream ends early");
  }
  return std::move(body_);
}

}  // namespace portal
