/*
 * Walks a Vorbis comment list, checking bounds before each read, and copies the three known tags
 * into the MediaInfo.
 */
#include "media/containers/vorbis_comment.h"

#include <strings.h>

#include <string_view>

#include "media/containers/media_file.h"

namespace media {

bool readVorbisComments(std::span<const std::uint8_t> data, MediaInfo& info) {
  std::size_t pos = 0;
  auto remaining = [&] { return data.size() - pos; };
  if (remaining() < 4) return false;
  std::uint32_t vendor = le32(&data[pos]);
  pos += 4;
  // The vendor string must fit and still leave four bytes for the count. With 20 bytes of data and
  // a 12-byte vendor, the remaining 16 bytes pass exactly.
  if (vendor > remaining() || remaining() - vendor < 4) return false;
  pos += vendor;
  std::uint32_t count = le32(&data[pos]);
  pos += 4;
  if (count == 0 || (count & 0x80000000u)) return false;

  // The kind becomes UTF-8 as soon as the count is accepted, even if no entry matches.
  info.textKind = TextKind::Utf8;
  for (std::uint32_t i = 0; i < count && remaining() >= 4; ++i) {
    std::uint32_t length = le32(&data[pos]);
    pos += 4;
    if (length > remaining()) break;
    std::string_view entry(reinterpret_cast<const char*>(&data[pos]), length);
    pos += length;
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = entry.substr(0, eq), value = entry.substr(eq + 1);
    auto is = [&](const char* name) {
      // The lengths are compared first, so TITLES does not match TITLE. A later duplicate key
      // overwrites the earlier value.
      return key.size() == std::char_traits<char>::length(name) && ::strncasecmp(key.data(), name, key.size()) == 0;
    };
    if (is("ARTIST")) setTextField(info.artist, value);
    else if (is("TITLE")) setTextField(info.title, value);
    else if (is("ALBUM")) setTextField(info.album, value);
  }
  return true;
}

}  // namespace media
