#pragma once
// Where a device's mixed audio goes. write() blocks as long as the output needs to keep real time
// (a sound server, ALSA, the null output); the WAV output takes everything at once.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace soundlib {

class Output {
public:
  virtual ~Output() = default;
  // Interleaved stereo float frames at 44.1 kHz, mixed while the output's generation was `generation`.
  // Frames of an older generation (mixed before a flush) are dropped, also those of a write that was
  // waiting for room when the flush came. False when the output is gone.
  virtual bool write(const float* frames, int count, std::uint64_t generation) = 0;
  // Drops what is queued but not yet heard (seek, stop, a stream moved away) and starts a new generation.
  void flush() {
    ++generation_;
    dropQueued();
  }
  std::uint64_t generation() const { return generation_; }
  // Holds playback where it is, keeping what is queued (pause), or lets it go on.
  virtual void hold(bool) {}
  // Frames the mixer hands over per write: larger blocks mean fewer wake-ups of everyone involved.
  virtual int blockFrames() const { return 441; }
  // An output that can set the gain of its own stream at the sound server applies a change at once,
  // also to what is already queued; the mixer then leaves the samples as they are.
  virtual bool hasStreamVolume() const { return false; }
  // Returns once the server applies the gain, so what is written afterwards never plays at the old one.
  virtual void setStreamVolume(float) {}
  // A write that is waiting for room gives up (the device goes away).
  virtual void abort() {}
  // Frames written but not yet played: what a stream's position runs ahead of what is heard.
  virtual int queuedFrames() { return 0; }

protected:
  virtual void dropQueued() {}
  std::atomic<std::uint64_t> generation_{0};
};

// `error` receives a library error code on failure.
std::unique_ptr<Output> makePulseOutput(const std::string& server, const std::string& sink,
                                        const std::string& appName, int* error);
std::unique_ptr<Output> makeAlsaOutput(const std::string& device, int* error);
std::unique_ptr<Output> makeNullOutput();
std::unique_ptr<Output> makeWavOutput(const std::string& path, int* error);

}  // namespace soundlib
