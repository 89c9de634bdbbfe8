#pragma once
// Where a device's mixed audio goes. write() blocks as long as the output needs to keep real time
// (a sound server, ALSA, the null output); the WAV output takes everything at once.
#include <cstdint>
#include <memory>
#include <string>

namespace soundlib {

class Output {
public:
  virtual ~Output() = default;
  // Interleaved stereo float frames at 44.1 kHz. False when the output is gone.
  virtual bool write(const float* frames, int count) = 0;
  // Drops what is queued but not yet heard (pause, stop, a stream moved away).
  virtual void flush() {}
};

// `error` receives a library error code on failure.
std::unique_ptr<Output> makePulseOutput(const std::string& server, const std::string& sink,
                                        const std::string& appName, int* error);
std::unique_ptr<Output> makeAlsaOutput(const std::string& device, int* error);
std::unique_ptr<Output> makeNullOutput();
std::unique_ptr<Output> makeWavOutput(const std::string& path, int* error);

}  // namespace soundlib
