#pragma once
// Reads the head of an HTTP response from the bytes as they arrive, however the reads split it:
// the status code, Content-Length and the head text. Lines end at LF; CR is skipped. Bounded:
// a line over kHeadLineCap, a head over kHeadCap or a Content-Length over kContentCeiling ends
// in the Failed state with a reason for the log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

class ResponseHead {
public:
  enum class State { Reading, Complete, Failed };

  // Starts a new response; `text` is what the head text begins with (the session writes the
  // scheme, host and port there).
  void reset(std::string text);
  // Takes bytes of the head. Returns how many belonged to it: all of them while the head goes on,
  // up to and including the empty line once it is complete, and none once it has failed.
  std::size_t feed(const std::uint8_t* data, std::size_t length);

  State state() const { return state_; }
  const std::string& failure() const { return failure_; }
  // The three digits of a well-formed status line ("HTTP/" version, blank, three digits, then a
  // blank or the end), else empty.
  const std::string& statusCode() const { return statusCode_; }
  // Content-Length, 0 when absent or negative.
  std::int64_t contentLength() const { return contentLength_; }
  // The head text: the start given to reset, then every line with CR LF.
  const std::string& text() const { return text_; }

  // The status code text of one status line, as above.
  static std::string statusCodeOf(std::string_view line);
  // A Content-Length value: leading blanks skipped, decimal digits; -1 for a value too large for
  // 64 bits, 0 for no digits or a negative number.
  static std::int64_t lengthValueOf(std::string_view value);

private:
  void fail(std::string why);
  void takeLine();

  State state_ = State::Reading;
  bool expectingStatusLine_ = true;
  std::size_t headBytes_ = 0;
  std::string line_;
  std::string statusCode_;
  std::int64_t contentLength_ = 0;
  std::string text_;
  std::string failure_;
};

// "bytes FIRST-LAST/TOTAL" of a Content-Range line; total is -1 for "*". False when malformed.
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = -1;
};
bool parseContentRange(const std::string& value, ContentRange* out);
// The value of the first header line called `name` (any case) in a received head text; empty when
// absent.
std::string headerValue(const std::string& head, const std::string& name);

}  // namespace net
