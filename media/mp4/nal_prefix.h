#pragma once
// H.264 samples in MP4 carry each NAL unit behind a big-endian length of 1 to 4 bytes; decoders
// fed sample by sample want Annex B start codes (00 00 00 01) instead.
#include <cstddef>
#include <cstdint>

namespace media::mp4 {

inline constexpr int kErrNalLength = -7;  // a NAL length runs past its sample

// 4-byte lengths: rewritten in place. 0, or kErrNalLength.
int lengthPrefixesToStartCodes(std::uint8_t* data, std::size_t size);

// 1- to 3-byte lengths: the start-code form of `in` written to `out`. The bytes written, or
// kErrNalLength, or -2 when `capacity` is too small.
long expandLengthPrefixes(const std::uint8_t* in, std::size_t size, int prefix, std::uint8_t* out, std::size_t capacity);

// The size `expandLengthPrefixes` needs at most.
inline std::size_t expandedSizeBound(std::size_t size, int prefix) {
  return size + (size / static_cast<std::size_t>(prefix > 0 ? prefix : 1) + 1) * 4;
}

}  // namespace media::mp4
