#pragma once
// Ogg files with Vorbis, Speex or Opus: the identification header gives codec, rate and
// channels, the comment packet the tags, and the last page's granule position the duration.
#include <deque>
#include <vector>

#include "media/containers/audio_container.h"

namespace media {

struct OggPage {
  std::int64_t offset = 0;
  std::uint8_t headerType = 0;  // 1 continued packet, 2 first page, 4 last page
  std::int64_t granule = 0;
  std::uint32_t serial = 0;
  std::uint32_t sequence = 0;
  std::vector<std::uint8_t> lacing;  // the segment table
  std::int64_t bodyOffset = 0;
  std::int64_t bodySize = 0;
};

class OGGContainer : public AudioContainer {
public:
  static constexpr int kErrNotOgg = -1;
  static constexpr int kErrTruncated = -2;
  static constexpr int kErrUnknownCodec = -3;
  // Header packets larger than this (a comment list with a huge picture) are refused.
  static constexpr std::size_t kMaxHeaderPacket = 16 * 1024 * 1024;
  // Pages walked while looking for the two header packets.
  static constexpr int kMaxHeaderPages = 1024;

  bool supportsCodec(std::int32_t codec) const override { return codec == 1006 || codec == 1015; }
  bool supportsCodecFor(std::int32_t, const char*) const override { return true; }

  std::int64_t parse() override;
  int readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) override;
  void resync() override;

  int speexMode() const { return speexMode_; }
  int frameSize() const { return frameSize_; }

  // Reads the page header at the file's cursor and leaves the cursor at the next page.
  static bool readPage(MediaFile& file, OggPage& page);

protected:
  void reset() override;

private:
  void setDefaults();
  bool takeIdentification(const std::vector<std::uint8_t>& packet);
  std::int64_t lastGranule();

  std::uint32_t serial_ = 0;
  int speexMode_ = 0;
  int frameSize_ = 0;
  int opusPreSkip_ = 0;
  // Packet reading after the headers.
  std::deque<std::vector<std::uint8_t>> ready_;
  std::vector<std::uint8_t> partial_;
  std::int64_t pageGranule_ = 0;
};

}  // namespace media
