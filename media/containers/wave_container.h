#pragma once
// WAV (RIFF WAVE) files: the 'fmt ' chunk and the position and size of the 'data' chunk.
#include "media/containers/audio_container.h"

namespace media {

class WaveContainer : public AudioContainer {
public:
  static constexpr int kErrNotWave = -1;

  bool supportsCodec(std::int32_t codec) const override { return codec == 1001; }
  bool supportsCodecFor(std::int32_t, const char*) const override { return true; }

  // The offset of the sample data, 0 when there is no 'data' chunk, negative for a file that is
  // no RIFF WAVE file or has no usable 'fmt ' chunk.
  std::int64_t parse() override;
  int readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) override;
  int readFrameAt(int index, int* track, std::uint64_t* time, std::uint8_t* buffer, int length) override;

  int formatTag() const { return formatTag_; }
  int frameReadSize() const { return frameReadSize_; }
  int byteRate() const { return byteRate_; }

protected:
  void reset() override;
  double bytesPerSecond() const override { return byteRate_; }

private:
  int formatTag_ = 0;
  int byteRate_ = 0;
  int blockAlign_ = 0;
  int frameReadSize_ = 0;
  std::int64_t dataEnd_ = 0;
};

}  // namespace media
