#pragma once
// What the pipeline tells its owner (the video player) and where decoded pictures go (the video
// window). Both are called from the pipeline's threads: implementations post what they learn to
// their own thread and return quickly.
#include <cstdint>

namespace media {

class MediaProcessor;

class MediaEvent {
public:
  virtual ~MediaEvent() = default;
  // A source could not load its stream (the download did not start).
  virtual void onLoaderEvent(MediaProcessor* player, int code, int value) = 0;
  virtual void onStartStreaming(MediaProcessor* player) = 0;
  // The pipeline stopped or reached its end; once per play.
  virtual void onStopped(MediaProcessor* player) = 0;
  virtual void onLoaderProgress(int percent) = 0;
  // A decoded unit: trackType 1 audio (16-bit PCM), 2 video (BGRX). `time` is the sample's time
  // in the track's clock units, counted from the start of the file (a seek does not restart it).
  virtual void onSample(MediaProcessor* player, int trackType, const std::uint8_t* data, int length,
                        std::uint64_t time) = 0;
};

// The drawing side of the video renderer. `setFormat` comes before the first picture and whenever
// size or orientation change; `drawFrame` when a picture is due (the bytes are valid during the
// call only); `clear` when streaming stops.
class VideoSink {
public:
  virtual ~VideoSink() = default;
  virtual void setFormat(int width, int height, int bitsPerPixel, int angle) = 0;
  virtual void drawFrame(const std::uint8_t* bgrx, int width, int height, std::uint64_t time90k) = 0;
  virtual void clear() = 0;
};

}  // namespace media
