#pragma once
// What a downloader tells its owner (the audio engine here; the video source speaks the same interface).
#include <cstddef>
#include <cstdint>

class DownloaderEvent {
public:
  virtual ~DownloaderEvent() = default;
  virtual int waitingSamples() = 0;
  virtual void onLoadFailed() = 0;
  virtual void onLoadStarted() = 0;
  virtual void onLoadEnded() = 0;
  // Received share in thousandths of a percent (100,000 = all).
  virtual void onProgress(int thousandths) = 0;
  // Bytes taken, or a negative number when the owner could not take any.
  virtual int writeAudioData(const std::uint8_t* data, std::size_t length) = 0;
  virtual int writeVideoData(const std::uint8_t* data, std::size_t length, int result) = 0;
};
