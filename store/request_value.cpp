/*
 * Turns UTF-8 text into the service's request form: iconv converts it to CP949 with '?' for each
 * character it cannot convert, and encodeRequestValue then escapes every resulting byte except
 * ASCII letters and digits. If the converter cannot be opened, the UTF-8 bytes are escaped
 * unconverted.
 */
#include "store/request_value.h"

#include <iconv.h>

#include <cerrno>

namespace store {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string toCodePage949(const std::string& utf8) {
  iconv_t cd = iconv_open("CP949", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out;
  out.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buffer[256];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (rc == static_cast<size_t>(-1)) {
      // E2BIG only means the 256-byte buffer filled up; its bytes are already appended, so the
      // loop goes on with an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace one character and go on
      out.push_back('?');
      // The skip is capped by inLeft, so a sequence cut off at the end skips only what is left:
      // lead 0xE3 with one byte left skips 1.
      const size_t skip = std::min(inLeft, sequenceLength(static_cast<unsigned char>(*in)));
      in += skip;
      inLeft -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

std::string encodeRequestValue(const std::string& utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : toCodePage949(utf8)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace store
