// A playback stream on one PulseAudio sink (PipeWire desktops answer the same protocol).
#include <pulse/error.h>
#include <pulse/simple.h>

#include "audio/soundlib/errors.h"
#include "audio/soundlib/output.h"
#include "audio/soundlib/sound_library.h"
#include "vexil/log.h"

namespace soundlib {
namespace {

class PulseOutput : public Output {
public:
  explicit PulseOutput(pa_simple* s) : stream_(s) {}
  ~PulseOutput() override { pa_simple_free(stream_); }
  bool write(const float* frames, int count) override {
    int err = 0;
    if (pa_simple_write(stream_, frames, static_cast<size_t>(count) * kBytesPerFrame, &err) < 0) {
      if (!failed_) vexil::log("SoundLibrary::PulseOutput write error = %s", pa_strerror(err));
      failed_ = true;
      return false;
    }
    return true;
  }
  void flush() override {
    int err = 0;
    pa_simple_flush(stream_, &err);
  }

private:
  pa_simple* stream_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Output> makePulseOutput(const std::string& server, const std::string& sink,
                                        const std::string& appName, int* error) {
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannels};
  // About 80 ms queued at the server: short enough that pause and seek are heard at once, long enough
  // for a busy machine. Playback starts as soon as the first 10 ms are there.
  const std::uint32_t ms = kSampleRate * kBytesPerFrame / 1000;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = 80 * ms;
  attr.prebuf = 10 * ms;
  attr.minreq = 10 * ms;
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int err = 0;
  pa_simple* s = pa_simple_new(server.empty() ? nullptr : server.c_str(), appName.c_str(), PA_STREAM_PLAYBACK,
                               sink.empty() ? nullptr : sink.c_str(), "music", &spec, nullptr, &attr, &err);
  if (!s) {
    vexil::log("SoundLibrary::PulseOutput open %s error = %s", sink.c_str(), pa_strerror(err));
    if (error) *error = kErrorDriver;
    return nullptr;
  }
  return std::make_unique<PulseOutput>(s);
}

}  // namespace soundlib
