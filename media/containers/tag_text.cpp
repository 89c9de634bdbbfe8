/*
 * Converts the bytes of MediaInfo text fields into UTF-8. tagText picks the decoding from the text
 * kind and the field's first byte. The helpers do the work: UTF-16LE with surrogate pairs, strict
 * UTF-8 checking, CP949 through iconv, and Latin-1 as a fallback that accepts any bytes.
 */
#include "media/containers/tag_text.h"

#include <iconv.h>

#include <cstring>
#include <vector>

namespace media {
namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Encodes one code point in one to four bytes. For example, U+00E9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view untilNul(const char* p, std::size_t n) { return {p, strnlen(p, n)}; }

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  // Each byte becomes the code point of the same value, so every byte sequence converts.
  for (unsigned char c : bytes) appendUtf8(out, c);
  return out;
}

std::string cp949ToUtf8(std::string_view bytes, bool& ok) {
  ok = false;
  // A converter is opened and closed on each call. When it cannot be opened, ok stays false and
  // the caller falls back to Latin-1.
  iconv_t cd = ::iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(bytes);
  std::vector<char> out(in.size() * 3 + 4);
  char* src = in.data();
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  std::size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  ::iconv_close(cd);
  // Any error or input left unconverted counts as failure.
  if (r == static_cast<std::size_t>(-1) || srcLeft != 0) return {};
  ok = true;
  return std::string(out.data(), out.size() - dstLeft);
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;  // continuation bytes
    if (c < 0x80) n = 0;
    else if ((c >> 5) == 6) n = 1;
    else if ((c >> 4) == 14) n = 2;
    else if ((c >> 3) == 30) n = 3;
    else return false;
    // A lead byte whose continuation bytes would run past the end makes the text invalid. When n
    // is 0 this test never fires.
    if (n >= s.size() - i) return n == 0;
    char32_t cp = n == 0 ? c : (c & (0x3F >> n));
    for (std::size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points above U+10FFFF are refused. For example, 0xC0
    // 0x80 decodes to 0 with n of 1 and fails.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string utf16leToUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u == 0) break;
    // A high surrogate followed by a low one combines: 0xD83D 0xDE00 gives U+1F600. An unpaired
    // surrogate becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : u);
  }
  return out;
}

std::string narrowTagToUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  bool ok = false;
  std::string text = cp949ToUtf8(bytes, ok);
  return ok ? text : latin1ToUtf8(bytes);
}

std::string tagText(const MediaInfo& info, TagField field) {
  const auto& raw = field == TagField::Title ? info.title : field == TagField::Artist ? info.artist : info.album;
  std::string_view text = untilNul(raw.data(), raw.size());
  if (info.textKind == TextKind::Utf8) return isValidUtf8(text) ? std::string(text) : latin1ToUtf8(text);
  // Only the first byte is tested for the byte-order mark, and both mark bytes are skipped before
  // decoding.
  if (static_cast<unsigned char>(raw[0]) != 0xFF) return narrowTagToUtf8(text);
  if (field != TagField::Title) return utf16leToUtf8(std::string_view(raw.data() + 2, raw.size() - 2));
  // The title's UTF-16 text may fill its field without a 16-bit terminator and go on in the album.
  std::string both(raw.data() + 2, raw.size() - 2);
  both.append(info.album.data(), info.album.size());
  return utf16leToUtf8(both);
}

}  // namespace media
