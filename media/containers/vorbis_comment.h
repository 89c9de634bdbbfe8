#pragma once
// Vorbis comment lists, shared by FLAC (VORBIS_COMMENT block) and Ogg (Vorbis and Speex comment
// packets): a vendor string, then "KEY=value" entries, all with 32-bit little-endian lengths.
#include <cstdint>
#include <span>

#include "media/containers/records.h"

namespace media {

// Reads ARTIST, TITLE and ALBUM (keys compared without case) into `info` and sets its text kind to
// UTF-8. A count of 0 or with its top bit set leaves `info` alone. Stops at the first entry that
// runs past the data. True when the list was taken.
bool readVorbisComments(std::span<const std::uint8_t> data, MediaInfo& info);

}  // namespace media
