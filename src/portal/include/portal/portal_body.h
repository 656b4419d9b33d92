#pragma once
// The response body as it arrives: optionally gunzipped, cut silently at MAX_PORTAL_BODY.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace portal {

class BodySink {
 public:
  explicit BodySink(bool gunzip);
  BodySink(BodySink&&) noexcept;
  BodySink& operator=(BodySink&&) noexcept;
  ~BodySink();

  // False when no more bytes are wanted: the body is full, or the gzip stream is corrupt.
  bool take(std::string_view bytes);
  bool full() const noexcept { return full_; }
  // The decoded body, or the read error.
  shell::Result<std::string> finish() &&;

 private:
  bool append(std::string_view decoded);
  bool inflate_more(std::string_view input);

  struct Inflater;
  std::unique_ptr<Inflater> inflater_;  // null: the body is taken as it comes
  std::string body_;
  std::optional<std::string> error_;  // the read error, once there is one
  bool full_ = false;
};

}  // namespace portal
