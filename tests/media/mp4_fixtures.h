#pragma once
// MP4 files built box by box: each test states its track layout and gets the file's bytes plus
// where every sample landed, so expectations are computed from the layout rather than copied.
#include <cstdint>
#include <string>
#include <vector>

#include "media_fixtures.h"

namespace fixtures {

Bytes box(const std::string& type, const Bytes& payload);
Bytes fullBox(const std::string& type, std::uint8_t version, const Bytes& payload);
Bytes be16(std::uint16_t v);
Bytes be64(std::uint64_t v);

struct Mp4Track {
  char kind = 'v';               // 'v' video, 's' sound
  std::string format = "avc1";   // sample entry code
  std::uint32_t timeScale = 90000;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stts;  // (count, delta)
  std::vector<std::uint32_t> sizes;                           // one per sample
  std::uint32_t constantSize = 0;                              // with `constantCount` samples
  std::uint32_t constantCount = 0;
  std::vector<std::uint32_t> stss;  // empty: no 'stss' box
  std::uint32_t samplesPerChunk = 5;
  std::uint16_t width = 64, height = 48;
  std::uint16_t channels = 2, bits = 16;
  std::uint32_t sampleRate = 44100;
  Bytes sps = Bytes("\x67\x42\xC0\x1E\xAB", 5);
  Bytes pps = Bytes("\x68\xCE\x3C\x80", 4);
  int nalLength = 4;                         // avcC length size
  Bytes asc = Bytes("\x12\x10", 2);          // AAC LC, 44.1 kHz, stereo
  std::uint8_t objectType = 0x40;

  std::uint32_t count() const { return constantSize ? constantCount : static_cast<std::uint32_t>(sizes.size()); }
  std::uint32_t sizeOf(std::uint32_t i) const { return constantSize ? constantSize : sizes[i]; }
};

struct Mp4Sample {
  int track;
  std::uint64_t offset;
  std::uint32_t size;
  Bytes bytes;  // as stored in the file
};

struct Mp4Layout {
  bool moovFirst = true;
  bool co64 = false;
  bool largeMdat = false;     // a 64-bit size on 'mdat'
  std::uint32_t brand = 0x69736F6D;  // 'isom'
  Bytes extraMoovBoxes;       // appended inside 'moov' (e.g. 'udta')
  Bytes afterMdat;            // boxes after the media data (before a trailing 'moov')
};

struct Mp4File {
  Bytes bytes;
  std::vector<Mp4Sample> samples;  // in file order
  std::uint64_t mdatPayload = 0;   // offset of the first media byte
};

// Chunks are interleaved track by track (chunk 1 of each track, then chunk 2, ...). H.264 samples
// hold one NAL unit behind a length of `nalLength` bytes; other samples hold a byte pattern that
// names the track and the sample.
Mp4File mp4File(const std::vector<Mp4Track>& tracks, const Mp4Layout& layout = {});

Mp4Track videoTrack(std::uint32_t samples, std::uint32_t delta = 3000, std::vector<std::uint32_t> sync = {1});
Mp4Track soundTrack(std::uint32_t samples, std::uint32_t delta = 1024);

}  // namespace fixtures
