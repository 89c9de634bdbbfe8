#pragma once
// Where the chains take compressed samples from. The file source reads a local MP4 in file mode;
// the push source is fed by a download (the URL source downloader calls its frame operations).
#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "media/containers/container.h"
#include "media/pipeline/media_sample.h"

namespace media {

class SampleSource {
public:
  virtual ~SampleSource() = default;
  // The first audio / video track, or null.
  virtual const TrackInfo* audioTrack() const = 0;
  virtual const TrackInfo* videoTrack() const = 0;
  // The next sample of that kind; false at the end of the stream or when `stop` is requested.
  virtual bool next(TrackType kind, SamplePtr& out, std::stop_token stop) = 0;
  // Moves to the sync point at or before `seconds`; false when the source cannot seek.
  virtual bool seekTo(double seconds) = 0;
  // Duration in milliseconds, 0 when unknown.
  virtual std::int32_t durationMs() const = 0;
};

// A local MP4 file. Both chains read through one container under one lock: a sample of the other
// kind met on the way is queued for the other chain.
class FileSource : public SampleSource {
public:
  // 0, -1 when no container parses the file, -2 when it has no track.
  int load(const std::string& path);
  const TrackInfo* audioTrack() const override { return audio_ < 0 ? nullptr : container_->trackInfo(audio_); }
  const TrackInfo* videoTrack() const override { return video_ < 0 ? nullptr : container_->trackInfo(video_); }
  bool next(TrackType kind, SamplePtr& out, std::stop_token stop) override;
  bool seekTo(double seconds) override;
  std::int32_t durationMs() const override { return container_ ? container_->mediaInfo().durationMs : 0; }

private:
  std::mutex mutex_;  // the container, the read buffer and the queues' refills
  std::unique_ptr<ICContainer> container_;
  int audio_ = -1, video_ = -1;
  std::vector<std::uint8_t> buffer_;
  SampleQueue audioQueue_, videoQueue_;
  bool ended_ = false;
};

// Samples pushed by a download. The downloader's thread calls the frame operations; the chains wait
// on the queues without polling. `finish` marks the download's end: the chains end once the queues
// are empty.
class PushSource : public SampleSource {
public:
  // The tracks as the downloader's container reports them (copied).
  void setTracks(const TrackInfo* audio, const TrackInfo* video, std::int32_t durationMs);
  void onAudioFrame(const std::uint8_t* data, int length, std::uint64_t time);
  void onVideoFrame(const std::uint8_t* data, int length, std::uint64_t time);
  void finish();
  // Samples waiting in the audio queue (the downloader holds back above a limit).
  std::size_t audioWaiting() const { return audioQueue_.size(); }
  std::size_t videoWaiting() const { return videoQueue_.size(); }
  void clear();

  const TrackInfo* audioTrack() const override { return hasAudio_ ? &audio_ : nullptr; }
  const TrackInfo* videoTrack() const override { return hasVideo_ ? &video_ : nullptr; }
  bool next(TrackType kind, SamplePtr& out, std::stop_token stop) override;
  bool seekTo(double) override { return false; }
  std::int32_t durationMs() const override { return durationMs_; }

private:
  // Written once by setTracks before the flags say so: the downloader's thread asks for the tracks
  // (how many samples wait) while the opening thread is still setting them.
  TrackInfo audio_, video_;
  std::atomic<bool> hasAudio_{false}, hasVideo_{false};
  std::atomic<std::int32_t> durationMs_{0};
  SampleQueue audioQueue_, videoQueue_;
  std::atomic<bool> finished_{false};
};

}  // namespace media
