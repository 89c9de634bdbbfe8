/*
 * Builds JSON values in a variant and serialises them depth-first into one string. Object keys
 * keep their insertion order because objects are vectors of pairs. Strings go through jsonQuote,
 * which also replaces invalid UTF-8.
 */
#include "service/json.h"

#include <cstdio>

namespace service {

Json& Json::set(std::string key, Json value) {
  // A value that is not already an object, an array included, is replaced by an empty object. An
  // existing key is overwritten in place, so it keeps its first position.
  if (!std::holds_alternative<Object>(value_)) value_ = Object{};
  auto& object = std::get<Object>(value_);
  for (auto& [k, v] : object) {
    if (k == key) {
      v = std::move(value);
      return *this;
    }
  }
  object.emplace_back(std::move(key), std::move(value));
  return *this;
}

Json& Json::push(Json value) {
  if (!std::holds_alternative<Array>(value_)) value_ = Array{};
  std::get<Array>(value_).push_back(std::move(value));
  return *this;
}

std::string Json::dump() const {
  std::string out;
  write(out);
  return out;
}

void Json::write(std::string& out) const {
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out += "null";
  } else if (auto* s = std::get_if<std::string>(&value_)) {
    out += jsonQuote(*s);
  } else if (auto* b = std::get_if<bool>(&value_)) {
    out += *b ? "true" : "false";
  } else if (auto* i = std::get_if<std::int64_t>(&value_)) {
    out += std::to_string(*i);
  } else if (auto* d = std::get_if<double>(&value_)) {
    char buf[40];
    // %.17g prints enough digits to read back the same double; for example, 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    out += buf;
  } else if (auto* a = std::get_if<Array>(&value_)) {
    out += '[';
    for (size_t n = 0; n < a->size(); ++n) {
      if (n) out += ',';
      (*a)[n].write(out);
    }
    out += ']';
  } else if (auto* o = std::get_if<Object>(&value_)) {
    out += '{';
    for (size_t n = 0; n < o->size(); ++n) {
      if (n) out += ',';
      out += jsonQuote((*o)[n].first);
      out += ':';
      (*o)[n].second.write(out);
    }
    out += '}';
  }
}

namespace {

// Length of the valid UTF-8 sequence at `s`, or 0.
size_t utf8Length(const unsigned char* s, size_t left) {
  if (s[0] < 0x80) return 1;
  // A lead byte 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives 4. A stray continuation
  // byte, or 0xF8 and above, gives 0. Lead bytes 0xC0 and 0xC1 could only encode ASCII in two
  // bytes, so they are refused.
  size_t len = (s[0] & 0xE0) == 0xC0 ? 2 : (s[0] & 0xF0) == 0xE0 ? 3 : (s[0] & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || len > left) return 0;
  if (len == 2 && s[0] < 0xC2) return 0;
  for (size_t i = 1; i < len; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return len;
}

}  // namespace

std::string jsonQuote(const std::string& text) {
  std::string out = "\"";
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char buf[8];
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
      }
      ++i;
    } else {
      size_t len = utf8Length(s + i, text.size() - i);
      // An invalid byte becomes U+FFFD and only that one byte is skipped, so a valid sequence
      // right after it is kept. For example, bytes 0xC3 0x41 give U+FFFD followed by "A".
      if (len == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text, i, len);
        i += len;
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace service
