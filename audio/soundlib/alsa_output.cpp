// ALSA's "default" device, for machines without a sound server.
#include <alsa/asoundlib.h>

#include "audio/soundlib/errors.h"
#include "audio/soundlib/output.h"
#include "audio/soundlib/sound_library.h"
#include "vexil/log.h"

namespace soundlib {
namespace {

// Owns the PCM handle and writes interleaved float frames to it, blocking until each is accepted.
class AlsaOutput : public Output {
public:
  explicit AlsaOutput(snd_pcm_t* pcm) : pcm_(pcm) {}
  // Drop, not drain: frames still queued are discarded so closing does not wait for them to play.
  ~AlsaOutput() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  bool write(const float* frames, int count, std::uint64_t generation) override {
    // Frames tagged with an older generation are thrown away but reported as written, so the
    // caller does not treat them as a failure.
    if (generation != generation_) return true;  // mixed before a flush
    while (count > 0) {
      // writei may take fewer frames than asked; with count 1024 and n 512, frames moves on 512 ×
      // kChannels floats and 512 frames remain.
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, frames, static_cast<snd_pcm_uframes_t>(count));
      if (n < 0) {
        // Recovers from underrun or suspend without printing; only an error recover cannot handle
        // ends the write with false.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      frames += n * kChannels;
      count -= static_cast<int>(n);
    }
    return true;
  }
protected:
  // Drop leaves the PCM stopped; prepare is needed or the next writei would fail.
  void dropQueued() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

private:
  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<Output> makeAlsaOutput(const std::string& device, int* error) {
  snd_pcm_t* pcm = nullptr;
  int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (rc >= 0)
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kSampleRate,
                            1, 100000);
  if (rc < 0) {
    vexil::log("SoundLibrary::AlsaOutput open %s error = %s", device.c_str(), snd_strerror(rc));
    // Open may have succeeded before set_params failed, so the handle is closed here.
    if (pcm) snd_pcm_close(pcm);
    if (error) *error = kErrorDriver;
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(pcm);
}

}  // namespace soundlib
