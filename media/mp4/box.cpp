/*
 * Parses box headers and big-endian integers from an in-memory span. readBoxHeader reads the
 * 32-bit size and type, then a 64-bit size when the short size is 1, and turns size 0 into the
 * caller's distance to the end. A ByteCursor read advances only when enough bytes remain;
 * otherwise it returns 0 and fails the cursor. ok_ is never set back to true, so a caller can read
 * a run of fields and check ok() once.
 */
#include "media/mp4/box.h"

namespace media::mp4 {

bool readBoxHeader(std::span<const std::uint8_t> bytes, std::uint64_t toEnd, BoxHeader& out) {
  ByteCursor c(bytes);
  std::uint64_t size = c.u32();
  out.type = c.u32();
  if (!c.ok()) return false;
  out.headerSize = 8;
  if (size == 1) {
    size = c.u64();
    if (!c.ok()) return false;
    out.headerSize = 16;
  } else if (size == 0) {
    size = toEnd;
  }
  // A 64-bit size below 16, or a 32-bit size of 2 to 7, fails here.
  if (size < out.headerSize) return false;
  out.size = size;
  return true;
}

std::uint8_t ByteCursor::u8() {
  // The comma expression marks the failure and yields 0 in one statement.
  if (!has(1)) return ok_ = false, 0;
  return bytes_[pos_++];
}

std::uint16_t ByteCursor::u16() {
  if (!has(2)) return ok_ = false, 0;
  std::uint16_t v = static_cast<std::uint16_t>((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
  pos_ += 2;
  return v;
}

std::uint32_t ByteCursor::u24() {
  if (!has(3)) return ok_ = false, 0;
  std::uint32_t v = (std::uint32_t(bytes_[pos_]) << 16) | (bytes_[pos_ + 1] << 8) | bytes_[pos_ + 2];
  pos_ += 3;
  return v;
}

std::uint32_t ByteCursor::u32() {
  if (!has(4)) return ok_ = false, 0;
  const std::uint8_t* p = bytes_.data() + pos_;
  pos_ += 4;
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint64_t ByteCursor::u64() {
  std::uint64_t hi = u32();
  std::uint64_t lo = u32();
  // If either half is short, the cursor is already failed, so one ok() check covers both reads.
  return (hi << 32) | lo;
}

bool ByteCursor::skip(std::size_t n) {
  if (!has(n)) return ok_ = false;
  pos_ += n;
  return true;
}

std::span<const std::uint8_t> ByteCursor::take(std::size_t n) {
  if (!has(n)) return ok_ = false, std::span<const std::uint8_t>{};
  auto s = bytes_.subspan(pos_, n);
  pos_ += n;
  return s;
}

}  // namespace media::mp4
