/*
 * Implements the text-field setter and the codec configuration blob. append and appendValue add
 * type-length-value items behind the current length, items walks them back, and the H.264 pair
 * writes and reads its own fixed layout over the same buffer. Types and lengths are copied with
 * memcpy in host byte order.
 */
#include "media/containers/records.h"

#include <algorithm>
#include <cstring>

namespace media {

void setTextField(std::array<char, MediaInfo::kTextSize>& field, std::string_view text) {
  field.fill(0);
  // Keeping one byte back leaves a NUL from the fill in place: a 200-byte text copies 127 bytes
  // and byte 127 stays 0.
  std::size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
}

bool CodecConfig::append(std::uint16_t type, std::span<const std::uint8_t> bytes) {
  // Both checks run before any write. Example: a 10-byte item at length 100 takes bytes 100 to 113
  // and leaves the length at 114.
  if (bytes.size() > 0xFFFF || length_ + 4 + bytes.size() > kCapacity) return false;
  std::uint16_t len = static_cast<std::uint16_t>(bytes.size());
  std::memcpy(data_.data() + length_, &type, 2);
  std::memcpy(data_.data() + length_ + 2, &len, 2);
  if (!bytes.empty()) std::memcpy(data_.data() + length_ + 4, bytes.data(), bytes.size());
  length_ += 4 + bytes.size();
  return true;
}

bool CodecConfig::appendValue(std::uint32_t value) {
  std::uint8_t raw[4];
  std::memcpy(raw, &value, 4);
  return append(Value32, raw);
}

std::vector<CodecConfig::Item> CodecConfig::items() const {
  std::vector<Item> out;
  std::size_t pos = 0;
  while (pos + 4 <= length_) {
    std::uint16_t type, len;
    std::memcpy(&type, data_.data() + pos, 2);
    std::memcpy(&len, data_.data() + pos + 2, 2);
    // A length that points past the written bytes ends the walk without adding a partial item.
    if (pos + 4 + len > length_) break;
    out.push_back({type, {data_.data() + pos + 4, len}});
    pos += 4 + len;
  }
  return out;
}

bool CodecConfig::setH264ParameterSets(std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps) {
  // Because clear runs before the size check, a refused pair leaves the blob empty.
  clear();
  if (sps.size() > 0xFFFF || pps.size() > 0xFFFF || 6 + sps.size() + pps.size() > kCapacity) return false;
  auto put16 = [this](std::size_t v) {
    const std::uint16_t x = static_cast<std::uint16_t>(v);
    std::memcpy(data_.data() + length_, &x, 2);
    length_ += 2;
  };
  auto putBytes = [this](std::span<const std::uint8_t> b) {
    if (!b.empty()) std::memcpy(data_.data() + length_, b.data(), b.size());
    length_ += b.size();
  };
  put16(H264ParameterSets);
  put16(sps.size());
  putBytes(sps);
  put16(pps.size());
  putBytes(pps);
  return true;
}

bool CodecConfig::h264ParameterSets(std::span<const std::uint8_t>& sps, std::span<const std::uint8_t>& pps) const {
  auto get16 = [this](std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, data_.data() + at, 2);
    return std::size_t(v);
  };
  if (length_ < 6 || get16(0) != H264ParameterSets) return false;
  const std::size_t spsLength = get16(2);
  // The PPS length field must fit as well. Example: a 20-byte SPS puts the PPS length at 24 and
  // the PPS at 26, so a 4-byte PPS makes 30 bytes in all.
  if (4 + spsLength + 2 > length_) return false;
  const std::size_t ppsLength = get16(4 + spsLength);
  if (6 + spsLength + ppsLength > length_) return false;
  sps = {data_.data() + 4, spsLength};
  pps = {data_.data() + 6 + spsLength, ppsLength};
  return true;
}

}  // namespace media
