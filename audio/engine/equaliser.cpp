/*
 * Holds the fifteen equaliser presets, indexed by mode, and turns a mode into the band gains
 * stored in the settings and a slider step into decibels. The player calls both when a stream's
 * effects are made.
 */
#include "audio/engine/equaliser.h"

#include <algorithm>

#include "settings/global.h"

namespace audio {

const std::array<EqPreset, 15>& eqPresets() {
  // Built on the first call and shared by every later caller. Index 2 holds all-zero gains, so
  // that mode sets every band to 0 dB.
  static const std::array<EqPreset, 15> presets{{
      {"OFF", {}},
      {"사용자 설정", {}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"Clean Sound", {3, 2, 1, -2, -1, -1, 0, 1, 3, 4}},
      {"Acoustic", {3, 4, -1, 1, 1, 2, 2, 3, 2, 3}},
      {"Ballad", {4, 2, 1, 2, 0, -1, 1, 3, 4, 4}},
      {"Classic", {4, 3, 3, -5, -2, 2, 3, 4, 2, 3}},
      {"Dance", {3, 4, 1, -2, -2, 0, 1, 3, 3, 3}},
      {"Jazz", {3, 2, 3, -5, -4, 0, 1, 2, 3, 3}},
      {"Pop", {-9, 3, 4, 3, 0, 2, -2, 2, 4, 3}},
      {"HIP-Hop", {3, 4, 1, -4, 2, 4, 2, 2, 3, 3}},
      {"R&&B", {3, 4, 1, -2, -2, 0, 1, 3, 3, 3}},
      {"Rock", {3, 4, 2, -4, -2, 2, 2, 3, 3, 5}},
      {"Bass Boost", {4, 5, 2, 0, 0, 0, 0, 0, 1, 1}},
      {"Vocal Boost", {-5, -4, -1, 3, 3, 3, 3, 2, 1, 0}},
  }};
  return presets;
}

void applyEqPreset(Global& settings) {
  const int mode = settings.eqMode_;
  // Modes 0 and 1 and any mode outside 2..14 return here, so the user's own gains survive. Mode 9
  // copies that entry's ten gains.
  if (mode < EqFlat || mode > EqLastPreset) return;
  settings.eqPreset_ = eqPresets()[static_cast<size_t>(mode)].gains;
}

// Step 6 gives 6 x 10 / 12 = 5 dB. Step 15 gives 12.5, which is clamped to 10 dB.
float eqStepToDb(int step) { return std::clamp(static_cast<float>(step) * 10.0f / 12.0f, -10.0f, 10.0f); }

}  // namespace audio
