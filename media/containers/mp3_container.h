#pragma once
// MP3 files: ID3v1 and ID3v2 tags, the first layer III frame header, and the frame count from a
// Xing/Info header or from the audio size.
#include "media/containers/audio_container.h"
#include "media/containers/mpeg_audio_header.h"

namespace media {

class MP3Container : public AudioContainer {
public:
  // parse results
  static constexpr int kErrShortFile = -2;    // fewer than 11 bytes
  static constexpr int kErrNoFrameEnd = -4;   // the file ended before a frame header
  static constexpr int kErrNoFrameScan = -5;  // no frame header within the search window
  static constexpr std::int64_t kSearchWindow = 20479;

  bool supportsCodec(std::int32_t codec) const override { return codec >= 1021 && codec <= 1023; }
  bool supportsCodecFor(std::int32_t codec, const char*) const override { return supportsCodec(codec); }

  std::int64_t parse() override;
  int readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) override;
  void resync() override { resyncPending_ = true; }

  // The second header byte the first frame locked (0 before parse).
  std::uint8_t lockedSyncByte() const { return lockedSync_; }
  std::int64_t firstFrameOffset() const { return firstFrame_; }

protected:
  void reset() override;
  double bytesPerSecond() const override;

private:
  // Finds the next frame header at or after `from` whose second byte is the locked one (any
  // accepted layer III byte before the lock). Offset, or a negative parse error.
  std::int64_t findFrame(std::int64_t from, std::int64_t limitBytes, MpegAudioHeader& out);

  std::uint8_t lockedSync_ = 0;
  std::uint8_t foundSync_ = 0;
  std::int64_t firstFrame_ = 0;
  std::int64_t audioEnd_ = 0;
  std::int64_t framesRead_ = 0;
  std::int32_t samplesPerFrame_ = 0;
  bool resyncPending_ = false;
};

}  // namespace media
