#pragma once
// MP4 files through our own box reader (media/mp4): in file mode the headers are parsed and the
// samples read back to back in file order; in push mode the bytes of a download arrive in order
// and the container reports the header, the tracks and every complete sample through its event
// sink. H.264 samples come out with start codes in place of their NAL lengths.
#include <memory>
#include <vector>

#include "media/containers/audio_container.h"
#include "media/mp4/header_walker.h"
#include "media/mp4/mp4_movie.h"
#include "media/mp4/sample_table.h"

namespace media {

class MP4Container : public AudioContainer {
public:
  static constexpr int kErrNoMovie = mp4::kErrEmptyFile;
  static constexpr int kErrBufferTooSmall = -2;  // readFrame: the sample does not fit the buffer
  static constexpr int kDefaultReadUnit = 102400;
  // Push results.
  static constexpr int kPushMore = -1;
  static constexpr int kPushEnd = -3;
  static constexpr int kPushMalformed = -4;
  static constexpr int kPushRiff = -5;
  static constexpr int kPushNotMp4 = -6;
  // Push phases.
  static constexpr int kPhaseHeader = 1;
  static constexpr int kPhaseMedia = 2;
  static constexpr int kPhaseTail = 3;

  MP4Container();
  ~MP4Container() override;

  bool open(const std::string& path, const char* mode) override;
  bool openMemory(std::span<const std::uint8_t> bytes) override;
  // Option 1: the table of integers whose first entry is the read unit of push mode.
  void setOption(int id, const int* values, int count) override;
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
  const TrackInfo* trackInfo(int index) const override;

  void setStreamSize(std::int64_t size) override;
  float timeAtOffset(std::int64_t offset) override;
  void resync() override;
  std::int64_t offsetForTime(float seconds) override;
  void releasePushBuffer() override;
  int push(int phase, const std::uint8_t* data, int length) override;

  std::int64_t parse() override;
  double seek(double seconds, std::int64_t* positions) override;
  int readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) override;
  int readFrameAt(int, int*, std::uint64_t*, std::uint8_t*, int) override { return kReadNotSupported; }
  bool close() override;

  // The box reader's view, for diagnostics and tests.
  const mp4::Movie& movie() const { return movie_; }
  // Offset just past the media data box (0 before it was seen): where a trailing movie box starts.
  std::int64_t mediaDataEnd() const { return mediaEnd_; }
  // The read unit of push mode (option 1).
  int readUnit() const { return options_.empty() || options_[0] <= 0 ? kDefaultReadUnit : options_[0]; }

protected:
  void reset() override;

private:
  int takeMoov(std::span<const std::uint8_t> moov);
  void buildRecords();
  int pushHeader(const std::uint8_t* data, int length);
  int pushTail(const std::uint8_t* data, int length);
  int pushMedia(const std::uint8_t* data, int length);
  // Rewrites an H.264 sample's NAL lengths as start codes. The length of the result in `out`, or a
  // negative code. `data` may be rewritten in place.
  long convertSample(const mp4::Track& t, std::uint8_t* data, std::uint32_t size, std::uint8_t* out,
                     std::size_t capacity);
  int seekTrack() const;  // the video track, else the sound track, else -1

  mp4::Movie movie_;
  std::vector<TrackInfo> tracks_;
  mp4::SampleCursor cursor_;
  std::vector<int> options_;
  std::int64_t mediaEnd_ = 0;
  // Push mode.
  std::unique_ptr<mp4::HeaderWalker> walker_;
  std::vector<std::uint8_t> sampleBuffer_;  // bytes of the sample being collected
  std::uint64_t bufferStart_ = 0;           // stream offset of sampleBuffer_[0]
  std::vector<std::uint8_t> expanded_;      // H.264 samples with short NAL lengths, rewritten
  bool ready_ = false;
};

}  // namespace media
