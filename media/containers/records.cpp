#include "media/containers/records.h"

#include <algorithm>
#include <cstring>

namespace media {

void setTextField(std::array<char, MediaInfo::kTextSize>& field, std::string_view text) {
  field.fill(0);
  std::size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
}

bool CodecConfig::append(std::uint16_t type, std::span<const std::uint8_t> bytes) {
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
    if (pos + 4 + len > length_) break;
    out.push_back({type, {data_.data() + pos + 4, len}});
    pos += 4 + len;
  }
  return out;
}

}  // namespace media
