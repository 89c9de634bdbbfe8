/*
 * Parses a response head as bytes arrive and reads values out of finished head text. reset() must
 * come before each response. feed() gathers one line at a time and hands each finished line to
 * takeLine(), which takes the status code from the first line and Content-Length from later lines.
 * The empty line stops it. parseContentRange and headerValue work on text alone and keep no state.
 */
#include "net/response_head.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "net/response_limits.h"

namespace net {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void ResponseHead::reset(std::string text) {
  state_ = State::Reading;
  expectingStatusLine_ = true;
  headBytes_ = 0;
  line_.clear();
  statusCode_.clear();
  contentLength_ = 0;
  text_ = std::move(text);
  failure_.clear();
}

void ResponseHead::fail(std::string why) {
  state_ = State::Failed;
  failure_ = std::move(why);
  line_.clear();
}

std::size_t ResponseHead::feed(const std::uint8_t* data, std::size_t length) {
  if (state_ != State::Reading) return 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (++headBytes_ > kHeadCap) {
      fail("response head longer than " + std::to_string(kHeadCap) + " bytes");
      return 0;
    }
    const char c = static_cast<char>(data[i]);
    if (c == '\r') continue;
    if (c != '\n') {
      if (line_.size() >= kHeadLineCap) {
        fail("response head line longer than " + std::to_string(kHeadLineCap) + " bytes");
        return 0;
      }
      line_.push_back(c);
      continue;
    }
    text_ += line_;
    text_ += "\r\n";
    // An empty line ends the head, and i + 1 counts bytes up to and including its LF. For
    // "HTTP/1.1 200 OK\r\n\r\nab" (21 bytes) this returns 19, and the last two bytes are left to
    // the caller as body.
    if (line_.empty()) {
      state_ = State::Complete;
      return i + 1;
    }
    takeLine();
    line_.clear();
    if (state_ == State::Failed) return 0;
  }
  return length;
}

void ResponseHead::takeLine() {
  // The first line is taken as the status line whatever it holds; a malformed one leaves the code
  // empty.
  if (expectingStatusLine_) {
    statusCode_ = statusCodeOf(line_);
    expectingStatusLine_ = false;
    return;
  }
  const auto colon = line_.find(':');
  if (colon == std::string::npos) return;
  std::string name = line_.substr(0, colon);
  for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Other headers are only kept in the text. A repeated Content-Length replaces the earlier value.
  if (name != "content-length") return;
  const std::int64_t n = lengthValueOf(std::string_view(line_).substr(colon + 1));
  // n is -1 only on 64-bit overflow, so both bounds end in Failed, with the trimmed value quoted
  // in the reason.
  if (n < 0 || n > kContentCeiling) {
    std::string shown = line_.substr(colon + 1);
    shown.erase(0, shown.find_first_not_of(" \t"));
    fail("Content-Length " + shown + " above the ceiling of " + std::to_string(kContentCeiling) + " bytes");
    return;
  }
  contentLength_ = n;
}

std::string ResponseHead::statusCodeOf(std::string_view line) {
  // "HTTP/" 1*DIGIT "." 1*DIGIT SP 3DIGIT [SP reason]
  if (line.substr(0, 5) != "HTTP/") return {};
  std::size_t i = 5;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < line.size() && isDigit(line[i])) ++i;
    return i > from;
  };
  if (!digits() || i >= line.size() || line[i] != '.') return {};
  ++i;
  if (!digits() || i >= line.size() || line[i] != ' ') return {};
  ++i;
  // For "HTTP/1.1 200 OK" the digits start at index 9 and "200" is returned; "HTTP/1.1 2000" is
  // refused because a fourth digit follows.
  if (line.size() < i + 3 || !isDigit(line[i]) || !isDigit(line[i + 1]) || !isDigit(line[i + 2])) return {};
  if (line.size() > i + 3 && line[i + 3] != ' ') return {};
  return std::string(line.substr(i, 3));
}

std::int64_t ResponseHead::lengthValueOf(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  if (i < value.size() && value[i] == '+') ++i;
  std::int64_t n = 0;
  for (; i < value.size() && isDigit(value[i]); ++i) {
    const int d = value[i] - '0';
    if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10) return -1;
    n = n * 10 + d;
  }
  return n;
}

namespace {

std::string lowerText(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

bool parseDecimal(const std::string& text, std::int64_t* out) {
  // Eighteen digits at most always fit in 64 bits, so the loop needs no overflow check.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t n = 0;
  for (unsigned char ch : text) {
    if (!std::isdigit(ch)) return false;
    n = n * 10 + (ch - '0');
  }
  *out = n;
  return true;
}

}  // namespace

bool parseContentRange(const std::string& value, ContentRange* out) {
  std::string v = lowerText(value);
  // With case folded and every blank removed, "Bytes 0-99/1000" becomes "bytes0-99/1000". The text
  // after "bytes" then gives first 0, last 99 and total 1000.
  v.erase(std::remove(v.begin(), v.end(), ' '), v.end());
  if (v.compare(0, 5, "bytes") != 0) return false;
  v = v.substr(5);
  const size_t dash = v.find('-'), slash = v.find('/');
  if (dash == std::string::npos || slash == std::string::npos || slash < dash) return false;
  ContentRange r;
  if (!parseDecimal(v.substr(0, dash), &r.first) || !parseDecimal(v.substr(dash + 1, slash - dash - 1), &r.last))
    return false;
  const std::string total = v.substr(slash + 1);
  if (total != "*" && !parseDecimal(total, &r.total)) return false;
  // A range that runs backwards, or reaches or passes a known total, is refused; with "*" only the
  // order is checked.
  if (r.last < r.first || (r.total >= 0 && r.last >= r.total)) return false;
  *out = r;
  return true;
}

std::string headerValue(const std::string& head, const std::string& name) {
  const std::string wanted = lowerText(name) + ":";
  size_t at = 0;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(at, end - at);
    // Only the first name-plus-colon characters of a line are compared, so a header with blanks
    // before its colon does not match.
    if (lowerText(line.substr(0, wanted.size())) == wanted) {
      std::string value = line.substr(wanted.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
      return value;
    }
    at = end + 2;
  }
  return {};
}

}  // namespace net
