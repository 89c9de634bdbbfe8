#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

// Converts with iconv, replacing what cannot be converted: `skip` says how many input bytes the
// bad sequence takes, `replacement` what is written instead.
template <typename Skip>
std::string convert(const char* to, const char* from, std::string_view in, std::string_view replacement, Skip skip) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (truncated input): replace one character and go on.
    size_t n = std::min(srcLeft, skip(reinterpret_cast<const unsigned char*>(src), srcLeft));
    src += n;
    srcLeft -= n;
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    out.replace(used, replacement.size(), replacement);
    used += replacement.size();
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  out.resize(used);
  return out;
}

size_t utf8SequenceLength(const unsigned char* p, size_t left) {
  size_t n = (p[0] & 0x80) == 0 ? 1 : (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 1;
  // A broken sequence only skips its lead byte so the next character is not swallowed.
  for (size_t i = 1; i < n; ++i)
    if (i >= left || (p[i] & 0xC0) != 0x80) return 1;
  return n;
}

size_t cp949SequenceLength(const unsigned char* p, size_t left) { return p[0] >= 0x81 && left >= 2 ? 2 : 1; }

}  // namespace

std::string utf8ToCp949(std::string_view utf8) { return convert("CP949", "UTF-8", utf8, "?", utf8SequenceLength); }

std::string cp949ToUtf8(std::string_view cp949) {
  return convert("UTF-8", "CP949", cp949, "\xEF\xBF\xBD", cp949SequenceLength);
}

}  // namespace platform
