#pragma once
// MP4 files. The box reader (MP4Parser) arrives with the media engine; until then the container
// answers the factory's questions and refuses to open files, so MP4 paths read as "no tags" and
// the factory can still hand out unopened containers for network push mode.
#include "media/containers/audio_container.h"

namespace media {

class MP4Container : public AudioContainer {
public:
  static constexpr int kErrNoMovie = -1008;

  bool open(const std::string&, const char*) override { return false; }
  bool openMemory(std::span<const std::uint8_t>) override { return false; }
  bool supportsMode(int) const override { return true; }
  bool supportsOutputMode(int mode) const override { return mode == kOutputModeFrames || mode == kOutputModeStream; }
  bool supportsCodec(std::int32_t c) const override {
    return c == 1000 || c == 1018 || c == 1019 || (c >= 1021 && c <= 1023) || c == 2000 || c == 2001 ||
           (c >= 2004 && c <= 2006);
  }
  bool supportsCodecFor(std::int32_t c, const char*) const override {
    return c == 1017 || c == 1019 || (c >= 1021 && c <= 1023);
  }
  int trackLimit() const override { return 3; }
  const TrackInfo* trackInfo(int index) const override {
    return index >= 0 && index < stream_.trackCount ? &track_ : nullptr;
  }

  std::int64_t parse() override { return kErrNoMovie; }
  int readFrame(int*, std::uint64_t*, std::uint8_t*, int) override { return kReadEnd; }
  int readFrameAt(int, int*, std::uint64_t*, std::uint8_t*, int) override { return kReadNotSupported; }

protected:
  void reset() override {
    AudioContainer::reset();
    stream_.trackCount = 0;
  }
};

}  // namespace media
