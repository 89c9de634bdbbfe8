/*
 * Decodes what clients send: percent-encoded "k=v&k=v" forms, whose values are converted from
 * CP949 to UTF-8 through iconv, multipart/form-data bodies split at their boundary, and
 * separator-delimited lists. FormFields keeps fields in their original order, duplicates included,
 * and its lookups use the first match. Decoding failures come back as empty optionals or an
 * invalid form rather than as exceptions.
 */
#include "service/form.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>

namespace service {

namespace {

// Returns -1 for any non-hex character so that callers can reject the escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One iconv call converts the whole input into a buffer of four times its size plus 16 bytes,
// trimmed afterwards to what was written; an invalid sequence or leftover input gives nothing.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The value of `key` in a header parameter list such as `form-data; name="a"; filename="b"`.
std::string headerParam(std::string_view header, std::string_view key) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t semi = header.find(';', pos);
    // For the last item the npos length takes the rest of the header.
    std::string_view item = trim(header.substr(pos, semi == std::string_view::npos ? semi : semi - pos));
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      std::string_view k = trim(item.substr(0, eq));
      // Parameter names compare without regard to case, and the first matching parameter wins.
      if (k.size() == key.size() &&
          std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        std::string_view v = trim(item.substr(eq + 1));
        // Surrounding quotes are stripped, but backslash escapes inside them are left as they are.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return std::string(v);
      }
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return {};
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two more characters: a trailing "%4" has i+2 equal to the size and fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%4A" gives 4*16 + 10 = 74.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string percentEncode(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // Only ASCII letters and digits stay as they are; every other byte becomes three characters,
    // so a blank becomes "%20".
    if (std::isalnum(c) && c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> cp949ToUtf8(std::string_view bytes) {
  bool ascii = true;
  // Pure ASCII is returned unchanged without opening iconv, since CP949 and UTF-8 agree on it.
  for (unsigned char c : bytes) ascii = ascii && c < 0x80;
  if (ascii) return std::string(bytes);
  return convert("UTF-8", "CP949", bytes);
}

std::optional<std::string> utf8ToCp949(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return std::string(text);
  return convert("CP949", "UTF-8", text);
}

FormFields FormFields::parse(std::string_view body, bool cp949) {
  FormFields form;
  size_t pos = 0;
  // An empty body gives a valid form with no fields; empty items from "&&" or a trailing "&" are
  // skipped.
  while (pos <= body.size() && !body.empty()) {
    size_t amp = body.find('&', pos);
    std::string_view item = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!item.empty()) {
      size_t eq = item.find('=');
      std::string_view rawKey = item.substr(0, eq);
      // A field without "=" gets an empty value.
      std::string_view rawValue = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
      auto key = percentDecode(rawKey);
      auto value = percentDecode(rawValue);
      std::optional<std::string> text = value;
      if (value && cp949) text = cp949ToUtf8(*value);
      // An undecodable field is dropped and marks the form invalid, but parsing goes on; error_
      // names the last such field's raw key.
      if (!key || !value || !text) {
        form.valid_ = false;
        form.error_ = "cannot decode field '" + std::string(rawKey) + "'";
      } else {
        form.items_.emplace_back(std::move(*key), std::move(*text));
      }
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return form;
}

bool FormFields::has(std::string_view key) const {
  // Lookups are linear and case-sensitive, and they see the first occurrence of a key.
  for (const auto& [k, v] : items_)
    if (k == key) return true;
  return false;
}

std::string FormFields::get(std::string_view key) const {
  for (const auto& [k, v] : items_)
    if (k == key) return v;
  return {};
}

std::optional<std::vector<MultipartPart>> parseMultipart(std::string_view contentType, std::string_view body,
                                                         std::string& error) {
  std::string boundary = headerParam(contentType, "boundary");
  // The content type must mention multipart/form-data and name a non-empty boundary.
  if (contentType.find("multipart/form-data") == std::string_view::npos || boundary.empty()) {
    error = "not a multipart/form-data body";
    return std::nullopt;
  }
  const std::string delimiter = "--" + boundary;
  std::vector<MultipartPart> parts;
  // Any preamble before the first delimiter is skipped.
  size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) {
    error = "boundary not found";
    return std::nullopt;
  }
  for (;;) {
    pos += delimiter.size();
    // "--" right after a delimiter marks the closing line, and the parts read so far are returned.
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") {
      error = "malformed delimiter line";
      return std::nullopt;
    }
    pos += 2;
    size_t headerEnd = body.find("\r\n\r\n", pos);
    if (headerEnd == std::string_view::npos) {
      error = "part headers not terminated";
      return std::nullopt;
    }
    MultipartPart part;
    std::string_view headers = body.substr(pos, headerEnd - pos);
    size_t lineStart = 0;
    // Header lines without a colon are ignored, and only Content-Disposition and Content-Type are
    // kept.
    while (lineStart <= headers.size()) {
      size_t lineEnd = headers.find("\r\n", lineStart);
      std::string_view line = headers.substr(lineStart, lineEnd == std::string_view::npos ? lineEnd : lineEnd - lineStart);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string name(trim(line.substr(0, colon)));
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = trim(line.substr(colon + 1));
        if (name == "content-disposition") {
          part.name = headerParam(value, "name");
          part.fileName = headerParam(value, "filename");
        } else if (name == "content-type") {
          part.contentType = std::string(value);
        }
      }
      if (lineEnd == std::string_view::npos) break;
      lineStart = lineEnd + 2;
    }
    size_t dataStart = headerEnd + 4;
    // A part's data ends at the CRLF before the next delimiter, so that CRLF is framing rather
    // than data; pos then lands on the delimiter for the next pass.
    size_t next = body.find("\r\n" + delimiter, dataStart);
    if (next == std::string_view::npos) {
      error = "part not terminated by the boundary";
      return std::nullopt;
    }
    part.data = std::string(body.substr(dataStart, next - dataStart));
    parts.push_back(std::move(part));
    pos = next + 2;
  }
}

// Splitting " 1; ;2;" on ';' gives {"1", "2"}.
std::vector<std::string> splitList(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t sep = text.find(separator, pos);
    std::string_view item = trim(text.substr(pos, sep == std::string_view::npos ? sep : sep - pos));
    if (!item.empty()) out.emplace_back(item);
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
  return out;
}

}  // namespace service
