#pragma once
// ID3 tags of MP3 files: version 1 at the end of the file, version 2 (2.2, 2.3, 2.4) at its start.
// Texts are kept as the raw bytes after the frame's encoding byte (TextKind::Raw), so a UTF-16
// text keeps its byte-order mark for the consumer to recognise.
#include <cstdint>
#include <optional>

#include "media/containers/media_file.h"
#include "media/containers/records.h"

namespace media {

// Largest embedded picture taken over; a larger one is skipped rather than loaded.
inline constexpr std::int64_t kMaxPictureBytes = 16 * 1024 * 1024;

// Reads an ID3v1 tag from the last 128 bytes of the file into `info`. True when there is one.
bool readId3v1(MediaFile& file, MediaInfo& info);

struct Id3v2Header {
  int version = 0;        // 2, 3 or 4 (others are skipped)
  int flags = 0;
  std::int64_t length = 0;  // the whole tag: syncsafe size + 10, + 10 more with a footer
};

// Decodes the ten bytes at the start of the file. Empty when they are no valid ID3v2 header.
std::optional<Id3v2Header> decodeId3v2Header(const std::uint8_t* bytes);

// Walks the frames of the tag that starts at file offset 0 and fills title, artist, album and
// the picture. Never reads beyond the tag or the file; the cursor ends anywhere.
void readId3v2Frames(MediaFile& file, const Id3v2Header& header, MediaInfo& info);

// The picture kind of an APIC MIME type (or a version 2.2 three-letter format).
PictureKind pictureKindOfMime(std::string_view mime);

}  // namespace media
