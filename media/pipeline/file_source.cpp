/*
 * Feeds an audio reader and a video reader from one container read in file order. load picks the
 * first audio track and the first video track. next, under one mutex, returns a sample of the kind
 * asked for and queues samples of the other played track, so neither reader loses the other's
 * data. seekTo empties both queues and clears the end flag.
 */
#include <cstdio>

#include "media/containers/container_factory.h"
#include "media/pipeline/sample_source.h"

namespace media {
namespace {
constexpr std::size_t kReadBuffer = 2073600;
}

int FileSource::load(const std::string& path) {
  container_ = createContainer(path);
  if (!container_ || container_->parse() < 0) {
    container_.reset();
    return -1;
  }
  const int tracks = container_->streamInfo().trackCount;
  if (tracks < 1) {
    std::fputs("source has no track\n", stdout);
    return -2;
  }
  for (int i = 0; i < tracks; ++i) {
    const TrackInfo* t = container_->trackInfo(i);
    // Only the first track of each kind is played.
    if (t->type == TrackType::Audio && audio_ < 0) audio_ = i;
    if (t->type == TrackType::Video && video_ < 0) video_ = i;
  }
  if (audio_ < 0 && video_ < 0) return -2;
  buffer_.resize(std::max<std::size_t>(kReadBuffer, static_cast<std::size_t>(container_->streamInfo().largestSample) * 2 + 64));
  return 0;
}

bool FileSource::next(TrackType kind, SamplePtr& out, std::stop_token stop) {
  SampleQueue& mine = kind == TrackType::Audio ? audioQueue_ : videoQueue_;
  SampleQueue& other = kind == TrackType::Audio ? videoQueue_ : audioQueue_;
  const int wanted = kind == TrackType::Audio ? audio_ : video_;
  const int otherTrack = kind == TrackType::Audio ? video_ : audio_;
  std::lock_guard lock(mutex_);
  // Samples queued while the other reader was reading are served before the container is read
  // further.
  if (mine.pop(out)) return true;
  while (!ended_ && !stop.stop_requested()) {
    int track = -1;
    std::uint64_t time = 0;
    const int n = container_->readFrame(&track, &time, buffer_.data(), static_cast<int>(buffer_.size()));
    // A failed read counts as the end: next returns false from then on until seekTo clears ended_.
    if (n < 0) {
      ended_ = true;
      break;
    }
    if (track != wanted && track != otherTrack) continue;  // a track nobody plays
    auto sample = std::make_shared<MediaSample>();
    sample->time = time;
    sample->data.assign(buffer_.begin(), buffer_.begin() + n);
    if (track == wanted) {
      out = std::move(sample);
      return true;
    }
    other.push(std::move(sample));
  }
  return false;
}

bool FileSource::seekTo(double seconds) {
  std::lock_guard lock(mutex_);
  if (!container_) return false;
  audioQueue_.clear();
  videoQueue_.clear();
  container_->seek(seconds, nullptr);
  ended_ = false;
  return true;
}

void PushSource::setTracks(const TrackInfo* audio, const TrackInfo* video, std::int32_t durationMs) {
  if (audio) audio_ = *audio;
  if (video) video_ = *video;
  durationMs_ = durationMs;
  // Infos are copied; a null pointer leaves the stored info as it was and only clears its
  // has-flag.
  hasAudio_ = audio != nullptr;
  hasVideo_ = video != nullptr;
}

}  // namespace media
