#pragma once
// One MPEG audio frame header (MPEG-1, 2 and 2.5, layers I to III) decoded with the standard
// tables.
#include <cstdint>
#include <optional>

namespace media {

struct MpegAudioHeader {
  int version = 1;      // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
  int layer = 3;
  int bitRate = 0;      // bits per second
  int sampleRate = 0;
  int channels = 2;
  int samplesPerFrame = 0;
  bool padding = false;
  int frameSize = 0;    // samples per frame / 8 x bit rate / sample rate, without the padding byte
  int frameBytes = 0;   // what the frame really occupies, padding included

  // Decodes four header bytes; empty for a sync error, a reserved field or a free-format frame.
  static std::optional<MpegAudioHeader> decode(const std::uint8_t* bytes);
};

// Whether `second` is a second header byte the first-frame search accepts (layer III, with or
// without CRC, MPEG-1, 2 or 2.5).
bool isLayer3SyncByte(std::uint8_t second);

}  // namespace media
