#pragma once
// FLAC files: STREAMINFO, VORBIS_COMMENT and PICTURE metadata blocks, and frame reading by the
// frame sync code.
#include "media/containers/audio_container.h"

namespace media {

class FLACContainer : public AudioContainer {
public:
  static constexpr int kErrNotFlac = -1;
  static constexpr int kErrTruncated = -2;  // a metadata block runs past the end of the file
  static constexpr int kDefaultMaxFrame = 1024;

  bool supportsMode(int mode) const override { return mode == kModeRead; }
  bool supportsCodec(std::int32_t codec) const override { return codec == 1016; }
  bool supportsCodecFor(std::int32_t codec, const char*) const override { return codec == 1016; }

  std::int64_t parse() override;
  int readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) override;
  int readFrameAt(int index, int* track, std::uint64_t* time, std::uint8_t* buffer, int length) override;

  std::int64_t totalSamples() const { return totalSamples_; }
  int minFrameSize() const { return minFrame_; }

protected:
  void reset() override;
  double bytesPerSecond() const override;

private:
  // Offset of the first valid frame header at or after `from`, or -1.
  std::int64_t nextFrameHeader(std::int64_t from, std::int64_t limit);

  std::int64_t totalSamples_ = 0;
  int minFrame_ = kDefaultMaxFrame;
  int maxFrame_ = kDefaultMaxFrame;
  int blockSize_ = 0;
  std::int64_t framesRead_ = 0;
};

// Whether the bytes at `p` (at least `available` of them) start a FLAC frame header with a valid
// CRC-8; exposed for tests.
bool isFlacFrameHeader(const std::uint8_t* p, std::size_t available);

}  // namespace media
