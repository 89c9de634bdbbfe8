#pragma once
// Reading the tags of a local file the way the play list and the album-picture dialog do it:
// factory without MIME type, parse, media information, close.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/containers/records.h"

namespace media {

struct LocalTags {
  std::string title;   // UTF-8, empty when the file has none
  std::string artist;
  std::string album;
  std::int32_t durationMs = 0;
  PictureKind pictureKind = PictureKind::None;
  std::vector<std::uint8_t> picture;
  bool parsed = false;  // false: the file opened but its headers did not parse (no tags)
};

// Empty when no container opens the file (unknown type, missing or unreadable file).
std::optional<LocalTags> readLocalTags(const std::string& path);

// The media information, track and stream records of a file as text, one "key: value" per line;
// what `zemyo-tool probe` prints. `ok` is false when the factory gave no container.
std::string describeContainer(const std::string& path, const std::string& mime, bool& ok);

}  // namespace media
