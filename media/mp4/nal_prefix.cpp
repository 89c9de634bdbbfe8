/*
 * Converts length-prefixed NAL units to start-code form: 4-byte prefixes are overwritten in place,
 * since a start code has the same size, while shorter prefixes grow and are copied to a separate
 * buffer.
 */
#include "media/mp4/nal_prefix.h"

#include <cstring>

namespace media::mp4 {

int lengthPrefixesToStartCodes(std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  while (pos < size) {
    if (size - pos < 4) return kErrNalLength;
    const std::uint32_t len = (std::uint32_t(data[pos]) << 24) | (data[pos + 1] << 16) | (data[pos + 2] << 8) | data[pos + 3];
    if (len > size - pos - 4) return kErrNalLength;
    // Units before a bad length are already rewritten when kErrNalLength returns.
    data[pos] = data[pos + 1] = data[pos + 2] = 0;
    data[pos + 3] = 1;
    pos += 4 + len;
  }
  return 0;
}

long expandLengthPrefixes(const std::uint8_t* in, std::size_t size, int prefix, std::uint8_t* out, std::size_t capacity) {
  if (prefix < 1 || prefix > 4) return kErrNalLength;
  std::size_t pos = 0, written = 0;
  while (pos < size) {
    if (size - pos < static_cast<std::size_t>(prefix)) return kErrNalLength;
    std::uint32_t len = 0;
    for (int i = 0; i < prefix; ++i) len = (len << 8) | in[pos + i];
    pos += static_cast<std::size_t>(prefix);
    if (len > size - pos) return kErrNalLength;
    // Example: prefix 2 with 00 03 and three bytes writes seven bytes.
    if (capacity - written < 4 + std::size_t(len)) return -2;
    static const std::uint8_t kStart[4] = {0, 0, 0, 1};
    std::memcpy(out + written, kStart, 4);
    if (len) std::memcpy(out + written + 4, in + pos, len);
    written += 4 + len;
    pos += len;
  }
  return static_cast<long>(written);
}

}  // namespace media::mp4
