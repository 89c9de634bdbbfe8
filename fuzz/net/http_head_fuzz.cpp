// libFuzzer target: the response head reader, fed the same bytes in two different splits. Both
// must agree, stay within the head bounds and never read past what they were given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/response_head.h"
#include "net/response_limits.h"

namespace {

net::ResponseHead readIn(const std::uint8_t* data, std::size_t size, std::size_t step, std::size_t& used) {
  net::ResponseHead head;
  head.reset("http://h:1\r\n");
  used = 0;
  for (std::size_t at = 0; at < size && head.state() == net::ResponseHead::State::Reading; at += step) {
    const std::size_t n = std::min(step, size - at);
    const std::size_t took = head.feed(data + at, n);
    if (took > n) std::abort();
    used = at + took;
  }
  return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 97;
  std::size_t usedWhole = 0, usedSplit = 0;
  const auto whole = readIn(data + 1, size - 1, size, usedWhole);
  const auto split = readIn(data + 1, size - 1, step, usedSplit);
  if (whole.state() != split.state() || whole.statusCode() != split.statusCode() ||
      whole.contentLength() != split.contentLength() || whole.text() != split.text())
    std::abort();
  if (whole.state() == net::ResponseHead::State::Complete && usedWhole != usedSplit) std::abort();
  if (whole.text().size() > net::kHeadCap * 2 + 64) std::abort();
  if (whole.contentLength() < 0 || whole.contentLength() > net::kContentCeiling) std::abort();
  const std::string& code = whole.statusCode();
  if (!code.empty() && (code.size() != 3 || code.find_first_not_of("0123456789") != std::string::npos)) std::abort();
  return 0;
}
