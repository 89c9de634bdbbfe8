#pragma once
// What the audio file containers share: the byte source, the three records and the answers of
// operations that only the MP4 reader gives a meaning (push mode, the option table).
#include <span>

#include "media/containers/container.h"
#include "media/containers/media_file.h"

namespace media {

class AudioContainer : public ICContainer {
public:
  bool open(const std::string& path, const char* mode) override;
  // Reads from a copy of `bytes` instead of a file (tests, fuzzing).
  virtual bool openMemory(std::span<const std::uint8_t> bytes);
  void setOption(int id, const int* values, int count) override;
  bool supportsMode(int mode) const override { return mode == kModeRead; }
  bool supportsOutputMode(int mode) const override { return mode == kOutputModeFrames; }
  int trackLimit() const override { return 1; }

  const MediaInfo& mediaInfo() const override { return info_; }
  // One track; the index is ignored.
  const TrackInfo* trackInfo(int) const override { return &track_; }
  const StreamInfo& streamInfo() const override { return stream_; }

  void setStreamSize(std::int64_t size) override { stream_.streamSize = size; }
  float timeAtOffset(std::int64_t offset) override;
  void resync() override {}
  std::int64_t offsetForTime(float seconds) override;
  void releasePushBuffer() override {}
  int push(int, const std::uint8_t*, int) override { return kReadNotSupported; }
  double seek(double seconds, std::int64_t* positions) override;
  int readFrameAt(int, int*, std::uint64_t*, std::uint8_t*, int) override { return kReadNotSupported; }
  bool close() override;

  int pushReserve() const { return pushReserve_; }

protected:
  // Clears the records before a new file.
  virtual void reset();
  // Average bytes per second of the media data, for the offset <-> time mapping; 0 when unknown.
  virtual double bytesPerSecond() const;

  MediaFile file_;
  MediaInfo info_;
  TrackInfo track_;
  StreamInfo stream_;
  int pushReserve_ = 0;
};

}  // namespace media
