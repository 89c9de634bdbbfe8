#pragma once
// One band of a parametric equaliser: a peaking biquad (the audio-EQ cookbook form) with its centre in Hz,
// its bandwidth in semitones and its gain in dB. Coefficients are recomputed when the parameters change;
// the filter state is kept, so a change while playing does not click.
#include "audio/soundlib/sound_library.h"

namespace soundlib {

class PeakingFilter {
public:
  explicit PeakingFilter(double sampleRate = kSampleRate) : sampleRate_(sampleRate) { set(ParamEq{}); }
  void set(const ParamEq& params);
  const ParamEq& params() const { return params_; }
  // Filters interleaved stereo frames in place.
  void process(float* frames, int count);
  // Filters the frames through several bands in turn, in one pass: each frame goes through every band
  // before the next frame, so the bands' recurrences overlap instead of waiting on each other. Flat
  // bands are skipped (and their state cleared, as process() does).
  static void processChain(PeakingFilter* const* filters, int filterCount, float* frames, int count);
  void reset();

private:
  double sampleRate_;
  ParamEq params_;
  bool flat_ = true;
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  // Left and right state side by side, so one vector operation serves both channels.
  alignas(16) double z1_[kChannels]{};
  alignas(16) double z2_[kChannels]{};
};

}  // namespace soundlib
