/*
 * Computes peaking-biquad coefficients from clamped centre, bandwidth and gain, and filters
 * interleaved stereo frames through one or many bands, with left and right held together in one
 * two-lane double vector. set() rewrites only the coefficients, so the z1/z2 state carries across
 * a change. processChain copies each non-flat band's coefficients and state into a local array,
 * runs every frame through all of them, and then writes the state back. process() is processChain
 * with a single band.
 */
#include "audio/soundlib/parametric_eq.h"

#include <algorithm>
#include <cmath>

namespace soundlib {

void PeakingFilter::set(const ParamEq& params) {
  params_ = params;
  params_.gain = std::clamp(params_.gain, -15.0f, 15.0f);
  params_.bandwidth = std::clamp(params_.bandwidth, 1.0f, 36.0f);
  const double nyquist = sampleRate_ / 2;
  // The centre stays between 20 Hz and just below Nyquist; at a 48000 Hz rate the top is 23760 Hz.
  const double f0 = std::clamp(static_cast<double>(params_.center), 20.0, nyquist * 0.99);
  flat_ = params_.gain == 0.0f;
  // A is the square root of the amplitude ratio: +6 dB gives 10^(6/40), about 1.41, and 0 dB gives
  // 1.
  const double A = std::pow(10.0, params_.gain / 40.0);
  const double w0 = 2 * M_PI * f0 / sampleRate_;
  // Twelve semitones make one octave, so the clamped range of 1 to 36 semitones spans 1/12 to 3
  // octaves.
  const double octaves = params_.bandwidth / 12.0;
  const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves * w0 / std::sin(w0));
  const double a0 = 1 + alpha / A;
  b0_ = (1 + alpha * A) / a0;
  b1_ = -2 * std::cos(w0) / a0;
  b2_ = (1 - alpha * A) / a0;
  // In the peaking form the w0 term of the denominator equals that of the numerator.
  a1_ = b1_;
  a2_ = (1 - alpha / A) / a0;
}

void PeakingFilter::reset() {
  std::fill(std::begin(z1_), std::end(z1_), 0.0);
  std::fill(std::begin(z2_), std::end(z2_), 0.0);
}

namespace {
// Both channels of a frame in one register.
typedef double Stereo __attribute__((vector_size(16)));
}  // namespace

void PeakingFilter::process(float* frames, int count) {
  PeakingFilter* self = this;
  processChain(&self, 1, frames, count);
}

void PeakingFilter::processChain(PeakingFilter* const* filters, int filterCount, float* frames, int count) {
  constexpr int kMaxBands = 16;
  struct Band {
    Stereo b0, b1, b2, a1, a2, z1, z2;
  };
  Band bands[kMaxBands];
  PeakingFilter* used[kMaxBands];
  int n = 0;
  // rest stays at filterCount unless a band does not fit; the recursive pass then starts from that
  // band.
  int rest = filterCount;  // bands past what one pass holds go through a pass of their own, after
  for (int i = 0; i < filterCount; ++i) {
    PeakingFilter* f = filters[i];
    if (f->flat_) {
      // A flat band passes the signal unchanged; its state decays so a later gain starts cleanly.
      f->reset();
      continue;
    }
    if (n == kMaxBands) {
      rest = i;
      break;
    }
    Band& b = bands[n];
    b.b0 = Stereo{f->b0_, f->b0_};
    b.b1 = Stereo{f->b1_, f->b1_};
    b.b2 = Stereo{f->b2_, f->b2_};
    b.a1 = Stereo{f->a1_, f->a1_};
    b.a2 = Stereo{f->a2_, f->a2_};
    b.z1 = Stereo{f->z1_[0], f->z1_[1]};
    b.z2 = Stereo{f->z2_[0], f->z2_[1]};
    used[n++] = f;
  }
  // Every band is flat, so the frames are left as they came.
  if (n == 0) return;
  for (int i = 0; i < count; ++i) {
    float* p = frames + static_cast<std::ptrdiff_t>(i) * kChannels;
    Stereo x = {p[0], p[1]};
    for (int k = 0; k < n; ++k) {
      // Transposed direct form II.
      Band& b = bands[k];
      const Stereo y = b.b0 * x + b.z1;
      b.z1 = b.b1 * x - b.a1 * y + b.z2;
      b.z2 = b.b2 * x - b.a2 * y;
      x = y;
    }
    p[0] = static_cast<float>(x[0]);
    p[1] = static_cast<float>(x[1]);
  }
  // The state is written back so that the next call continues each recurrence without a jump.
  for (int k = 0; k < n; ++k) {
    used[k]->z1_[0] = bands[k].z1[0];
    used[k]->z1_[1] = bands[k].z1[1];
    used[k]->z2_[0] = bands[k].z2[0];
    used[k]->z2_[1] = bands[k].z2[1];
  }
  // The remaining bands filter the output of this pass, so the result is the same as one long
  // chain.
  if (rest < filterCount) processChain(filters + rest, filterCount - rest, frames, count);
}

}  // namespace soundlib
