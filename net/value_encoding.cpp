/*
 * Carries out the code-page conversion and percent-encoding that request values need.
 */
#include "net/value_encoding.h"

#include "platform/codepage.h"

namespace net {

std::string toCodePage949(std::string_view utf8) { return platform::utf8ToCp949(utf8); }

std::string percentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reserved for the worst case, where every byte is encoded.
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High nibble, then low: a space (0x20) becomes "%20" and byte 0xB0 becomes "%B0".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string encodeValue(std::string_view utf8) { return percentEncode(toCodePage949(utf8)); }

}  // namespace net
