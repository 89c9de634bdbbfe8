#include "audio/soundlib/parametric_eq.h"

#include <algorithm>
#include <cmath>

namespace soundlib {

void PeakingFilter::set(const ParamEq& params) {
  params_ = params;
  params_.gain = std::clamp(params_.gain, -15.0f, 15.0f);
  params_.bandwidth = std::clamp(params_.bandwidth, 1.0f, 36.0f);
  const double nyquist = sampleRate_ / 2;
  const double f0 = std::clamp(static_cast<double>(params_.center), 20.0, nyquist * 0.99);
  flat_ = params_.gain == 0.0f;
  const double A = std::pow(10.0, params_.gain / 40.0);
  const double w0 = 2 * M_PI * f0 / sampleRate_;
  const double octaves = params_.bandwidth / 12.0;
  const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves * w0 / std::sin(w0));
  const double a0 = 1 + alpha / A;
  b0_ = (1 + alpha * A) / a0;
  b1_ = -2 * std::cos(w0) / a0;
  b2_ = (1 - alpha * A) / a0;
  a1_ = b1_;
  a2_ = (1 - alpha / A) / a0;
}

void PeakingFilter::reset() {
  std::fill(std::begin(z1_), std::end(z1_), 0.0);
  std::fill(std::begin(z2_), std::end(z2_), 0.0);
}

void PeakingFilter::process(float* frames, int count) {
  if (flat_) {
    // A flat band passes the signal unchanged; its state decays so a later gain starts cleanly.
    reset();
    return;
  }
  for (int c = 0; c < kChannels; ++c) {
    double z1 = z1_[c], z2 = z2_[c];
    float* p = frames + c;
    for (int i = 0; i < count; ++i, p += kChannels) {
      // Transposed direct form II.
      const double x = *p;
      const double y = b0_ * x + z1;
      z1 = b1_ * x - a1_ * y + z2;
      z2 = b2_ * x - a2_ * y;
      *p = static_cast<float>(y);
    }
    z1_[c] = z1;
    z2_[c] = z2;
  }
}

}  // namespace soundlib
