#pragma once
// Reading box headers and big-endian fields out of bytes already in memory. Every read is checked
// against the bytes that remain, so a size taken from the data can never reach past them.
#include <cstddef>
#include <cstdint>
#include <span>

namespace media::mp4 {

struct BoxHeader {
  std::uint32_t type = 0;
  std::uint64_t size = 0;        // the whole box, header included
  std::uint32_t headerSize = 0;  // 8, or 16 with a 64-bit size
};

// The header of the box at the start of `bytes`. A size of 0 ("to the end") becomes `toEnd`
// (the bytes from the box's start to the end of its parent or file). False when the header is
// incomplete or states a size smaller than itself.
bool readBoxHeader(std::span<const std::uint8_t> bytes, std::uint64_t toEnd, BoxHeader& out);

// A cursor over a bounded byte range. Reads past the end return 0 and mark the cursor failed.
class ByteCursor {
public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
  std::size_t position() const { return pos_; }
  bool ok() const { return ok_; }
  bool has(std::size_t n) const { return n <= remaining(); }
  const std::uint8_t* here() const { return bytes_.data() + pos_; }

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u24();
  std::uint32_t u32();
  std::uint64_t u64();
  bool skip(std::size_t n);
  // The next `n` bytes, or an empty span (and failed) when fewer remain.
  std::span<const std::uint8_t> take(std::size_t n);

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Calls `visit(header, payload)` for each child box laid out in `bytes`; stops at the first header
// that is incomplete or runs past the end. `visit` returns 0 to go on or a result to stop with.
template <typename Visit>
int forEachBox(std::span<const std::uint8_t> bytes, Visit&& visit) {
  std::size_t pos = 0;
  while (bytes.size() - pos >= 8) {
    BoxHeader h;
    if (!readBoxHeader(bytes.subspan(pos), bytes.size() - pos, h) || h.size > bytes.size() - pos) break;
    int rc = visit(h, bytes.subspan(pos + h.headerSize, static_cast<std::size_t>(h.size - h.headerSize)));
    if (rc != 0) return rc;
    pos += static_cast<std::size_t>(h.size);
  }
  return 0;
}

}  // namespace media::mp4
