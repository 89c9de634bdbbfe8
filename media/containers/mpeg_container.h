#pragma once
// MPEG audio layer I and II files (.mp1, .mp2): recognised by the factory so that they open, but
// nothing is read from them; they carry no tags.
#include "media/containers/audio_container.h"

namespace media {

class MPEGContainer : public AudioContainer {
public:
  bool supportsMode(int mode) const override { return mode == kModeRead; }
  bool supportsOutputMode(int mode) const override { return mode == kOutputModeFrames || mode == kOutputModeStream; }
  bool supportsCodec(std::int32_t codec) const override {
    return (codec >= 1021 && codec <= 1023) || (codec >= 2000 && codec <= 2003);
  }
  bool supportsCodecFor(std::int32_t codec, const char*) const override { return codec >= 1021 && codec <= 1023; }

  std::int64_t parse() override { return 0; }
  int readFrame(int*, std::uint64_t*, std::uint8_t*, int) override { return 0; }
  int readFrameAt(int, int*, std::uint64_t*, std::uint8_t*, int) override { return kReadNotSupported; }
};

}  // namespace media
