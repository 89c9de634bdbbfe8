/*
 * Encodes and decodes bytes as NUL-free, quote-free text, and caches one form of a value. setRaw
 * and setEncoded each store a single form. encoded() and raw() convert lazily and replace that
 * form with the other. encode picks an offset byte and writes it first, then writes each byte
 * shifted by the offset, escaping the three values that may not appear. decode reverses these
 * steps.
 */
#include "store/cppsqlite3_blob_text.h"

#include <array>
#include <cstring>

#include "store/cppsqlite3_exception.h"

namespace {
constexpr int kQuote = 39;  // the single quote: must never appear in the text
}

std::vector<char> CppSQLite3BlobText::encode(const std::uint8_t* data, std::size_t n) {
  std::vector<char> out;
  // Empty input encodes to the single character x; any other input encodes to at least two bytes.
  if (n == 0 || data == nullptr) {
    out.push_back('x');
    return out;
  }
  // Histogram of input bytes, used to score each offset.
  std::array<std::size_t, 256> cnt{};
  for (std::size_t i = 0; i < n; ++i) ++cnt[data[i]];

  std::size_t best = n;
  int e = 1;  // with n > 0 some candidate always wins or the first one stays
  for (int candidate = 1; candidate < 256; ++candidate) {
    // Skipping 39 and starting at 1 keeps the offset byte itself from being a quote or a NUL.
    if (candidate == kQuote) continue;
    // sum counts the bytes that would become 0, 1 or 39 and need a two-byte escape. For all-zero
    // data, candidate 1 scores cnt[1]+cnt[2]+cnt[40] = 0 and wins at once.
    const std::size_t sum = cnt[candidate] + cnt[(candidate + 1) & 0xff] + cnt[(candidate + kQuote) & 0xff];
    if (sum < best) {
      best = sum;
      e = candidate;
      if (sum == 0) break;
    }
  }

  out.reserve(reservedSize(n));
  out.push_back(static_cast<char>(e));
  for (std::size_t i = 0; i < n; ++i) {
    const int c = (data[i] - e) & 0xff;
    // With e = 5, byte 5 gives c = 0 and is written as (1,1), and byte 44 gives c = 39, written as
    // (1,3).
    if (c == 0 || c == 1 || c == kQuote) {
      out.push_back(1);
      out.push_back(static_cast<char>(c == 0 ? 1 : c == 1 ? 2 : 3));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool CppSQLite3BlobText::decode(const char* text, std::size_t length, std::vector<std::uint8_t>& out) {
  out.clear();
  if (text == nullptr || length == 0) return false;
  const auto* in = reinterpret_cast<const std::uint8_t*>(text);
  const int e = in[0];
  out.reserve(length);
  // Reading stops at the first NUL, so a terminated buffer can be passed with a larger length.
  for (std::size_t i = 1; i < length && in[i] != 0; ++i) {
    int c = in[i];
    if (c == 1) {
      // An escape byte at the very end has no partner and marks the text malformed.
      if (i + 1 >= length) return false;
      switch (in[++i]) {
        case 1:
          c = 0;
          break;
        case 2:
          c = 1;
          break;
        case 3:
          c = kQuote;
          break;
        default:
          return false;
      }
    }
    // Adds the offset back modulo 256: c = 255 with e = 1 gives 0.
    out.push_back(static_cast<std::uint8_t>((c + e) & 0xff));
  }
  return true;
}

void CppSQLite3BlobText::setRaw(const std::uint8_t* data, std::size_t n) {
  raw_.assign(data, data + n);
  text_.clear();
  // Any earlier encoded text is dropped, so the next encoded() encodes these bytes.
  encoded_ = false;
}

void CppSQLite3BlobText::setEncoded(const char* text) {
  const std::size_t n = text ? std::strlen(text) : 0;
  text_.assign(text, text + n);
  text_.push_back('\0');
  raw_.clear();
  encoded_ = true;
}

const char* CppSQLite3BlobText::encoded() {
  if (!encoded_) {
    // The cached text stays valid until the next setter, or until raw() decodes and clears it.
    text_ = encode(raw_.data(), raw_.size());
    text_.push_back('\0');
    encoded_ = true;
  }
  return text_.data();
}

const std::uint8_t* CppSQLite3BlobText::raw() {
  if (encoded_) {
    std::vector<std::uint8_t> bytes;
    // "x" is the text of no bytes at all
    const bool empty = text_.size() == 2 && text_[0] == 'x';
    // The length excludes the terminating NUL that text_ always carries.
    if (!empty && !decode(text_.data(), text_.size() - 1, bytes))
      throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Cannot decode binary");
    raw_ = std::move(bytes);
    encoded_ = false;
    text_.clear();
  }
  return raw_.data();
}

std::size_t CppSQLite3BlobText::rawLength() {
  // Forces decoding first, so this may throw like raw().
  raw();
  return raw_.size();
}
