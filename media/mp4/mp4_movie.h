#pragma once
// What the box reader learns from a movie box: the movie record and one track table per 'trak',
// kept as the file states them plus the tables rebuilt from them (sample order, sync offsets).
#include <cstdint>
#include <string>
#include <vector>

namespace media::mp4 {

// Results of parsing, as the container reports them.
inline constexpr int kErrSyncIndex = -1;     // the sound track's sync index could not be made
inline constexpr int kErrMoovRead = -8;      // the movie box could not be allocated or read whole
inline constexpr int kErrNoParser = -1001;
inline constexpr int kErrMoovBox = -1002;    // not a movie box, or an empty one
inline constexpr int kErrEmptyTrak = -1003;  // an empty 'trak' or 'mdia'
inline constexpr int kErrEmptyMinf = -1005;
inline constexpr int kErrEmptyStbl = -1006;
inline constexpr int kErrCodec = -1007;      // a sample description or descriptor we cannot read
inline constexpr int kErrEmptyFile = -1008;  // no movie box at all
inline constexpr int kErrEmptyUdta = -1010;

inline constexpr int kMaxTracks = 16;
// A movie box larger than this is refused rather than read into memory: two hours of video and
// sound need about 4 MiB of tables.
inline constexpr std::uint64_t kMaxMoovSize = 64ull << 20;
// Samples over all tracks; the order table takes one byte each.
inline constexpr std::uint64_t kMaxTotalSamples = 32u << 20;

constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

inline constexpr std::uint32_t kQuickTime = fourcc("qt  ");
// QuickTime PCM and MP3 tracks list every audio sample; they are read in frames of this many.
inline constexpr std::uint32_t kFixedFrameSamples = 1152;

struct SyncPoint {
  std::uint32_t sample = 0;  // 1-based sample number
  std::int64_t offset = -1;  // file offset of the sample; -1 until the sample order is rebuilt
};

struct ChunkRun {
  std::uint32_t firstChunk = 0;  // 1-based
  std::uint32_t samplesPerChunk = 0;
  std::uint32_t descriptionIndex = 1;
};

struct TimeRun {
  std::uint32_t count = 0;
  std::uint32_t delta = 0;
};

struct Track {
  char kind = 0;  // 'v' video, 's' sound, 'h' hint, 0 other
  std::uint16_t width = 0, height = 0;           // video (from 'tkhd', then the sample entry)
  std::uint16_t channels = 0, bitsPerSample = 0;  // sound
  std::uint32_t timeScale = 0;   // media time scale ('mdhd')
  std::uint32_t sampleRate = 0;  // sound sample entry's integer rate
  std::uint64_t mediaDuration = 0, trackDuration = 0;
  std::int32_t codec = 0;        // _CCFT_CODEC
  std::uint8_t profile = 0, compatibility = 0, level = 0;  // AVC; `profile` is the object type for AAC
  std::uint32_t format = 0;      // the sample entry's four-character code

  // Codec configuration as found: the container turns these into its configuration blob.
  std::vector<std::uint8_t> sps, pps;           // first of each in 'avcC'
  std::vector<std::uint8_t> audioSpecificConfig;  // AAC
  std::uint32_t aacChannelConfig = 0, aacFrequency = 0;
  std::vector<std::uint8_t> rawConfig;          // other codecs' decoder configuration
  int nalLengthSize = 0;                        // 1..4 for AVC

  std::uint32_t maxBitRate = 0, avgBitRate = 0, bufferSize = 0;

  bool hasSyncTable = false;          // an 'stss' was present
  std::vector<SyncPoint> sync;
  std::uint32_t sampleCount = 0;
  std::uint32_t constantSize = 0;     // non-zero: every sample has this size
  std::vector<std::uint32_t> sizes;   // when constantSize is 0
  std::uint32_t largestSize = 0;
  std::vector<ChunkRun> chunkRuns;    // rebuilt from the file layout
  std::vector<std::uint64_t> chunkOffsets;
  std::vector<TimeRun> timeRuns;

  bool fixedFraming = false;          // QuickTime PCM and MP3: samples regrouped into frames
  std::uint32_t frameSize = 0;        // bytes of one regrouped frame
  std::uint32_t samplesPerFrame = 0;

  std::uint32_t sizeOf(std::uint32_t index) const {  // 0-based
    return constantSize ? constantSize : (index < sizes.size() ? sizes[index] : 0);
  }
  // The track's clock: the sample rate for sound, the media time scale otherwise.
  std::uint32_t clock() const { return kind == 's' && sampleRate ? sampleRate : timeScale; }
};

struct Movie {
  std::uint32_t majorBrand = 0;
  std::uint32_t timeScale = 0;
  std::uint64_t duration = 0;
  std::vector<Track> tracks;  // at most kMaxTracks
  std::uint64_t fileSize = 0;
  // One entry per sample of every track in file order: the track index, with kChunkStart set on
  // the first sample of each chunk.
  std::vector<std::uint8_t> order;
  bool offsets32 = true;  // 'stco' rather than 'co64'
  std::vector<std::uint8_t> dolbyMetadata;
  bool sampleCountMismatch = false;  // the walk found fewer samples than the tables declare

  static constexpr std::uint8_t kChunkStart = 0x80;
  static constexpr std::uint8_t kTrackMask = 0x0F;
};

}  // namespace media::mp4
