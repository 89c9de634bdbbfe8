#pragma once
// What the URL source downloader tells the source it feeds (the pipeline's URL source). Called on
// the downloader's threads; implementations queue or post and return quickly.
#include <cstdint>

namespace media {

class UrlSourceEvent {
public:
  virtual ~UrlSourceEvent() = default;
  // Samples waiting in the queue that paces delivery (the audio queue, or the video queue of a
  // video without sound); the loader holds back at kHoldBackSamples.
  virtual int waitingSamples() = 0;
  // The stream could not be loaded (the connection never came up, or the download was given up).
  virtual void onLoadFailed(int code) = 0;
  // Whole percent of the stream in the cache, counted from where the download started.
  virtual void onProgress(int percent) = 0;
  virtual void onAudioFrame(const std::uint8_t* data, int length, std::uint64_t time) = 0;
  virtual void onVideoFrame(const std::uint8_t* data, int length, std::uint64_t time) = 0;
  // The last sample was delivered (or delivery cannot go on): the stream ends once the queues
  // are empty.
  virtual void onDeliveryEnded() = 0;
};

}  // namespace media
