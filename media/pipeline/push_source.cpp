#include <chrono>

#include "media/pipeline/sample_source.h"

namespace media {
namespace {

SamplePtr makeSample(const std::uint8_t* data, int length, std::uint64_t time) {
  auto s = std::make_shared<MediaSample>();
  s->time = time;
  if (data && length > 0) s->data.assign(data, data + length);
  return s;
}

}  // namespace

void PushSource::onAudioFrame(const std::uint8_t* data, int length, std::uint64_t time) {
  audioQueue_.push(makeSample(data, length, time));
}

void PushSource::onVideoFrame(const std::uint8_t* data, int length, std::uint64_t time) {
  videoQueue_.push(makeSample(data, length, time));
}

void PushSource::finish() {
  finished_ = true;
  // An empty marker after the last sample wakes a chain waiting on an empty queue.
  audioQueue_.push(nullptr);
  videoQueue_.push(nullptr);
}

void PushSource::clear() {
  audioQueue_.clear();
  videoQueue_.clear();
}

bool PushSource::next(TrackType kind, SamplePtr& out, std::stop_token stop) {
  SampleQueue& q = kind == TrackType::Audio ? audioQueue_ : videoQueue_;
  // A stop request wakes the wait the same way a new sample does.
  std::stop_callback wake(stop, [&q] { q.push(nullptr); });
  while (!stop.stop_requested()) {
    SamplePtr s;
    while (q.pop(s))
      if (s) {
        out = std::move(s);
        return true;
      }
    if (finished_) return false;
    q.waitChanged(std::chrono::seconds(1));
  }
  return false;
}

}  // namespace media
