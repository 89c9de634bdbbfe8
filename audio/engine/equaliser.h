#pragma once
// The ten-band equaliser's presets and the step-to-decibel rule the engine applies.
#include <array>

class Global;

namespace audio {

inline constexpr int kBandCount = 10;
inline constexpr std::array<int, kBandCount> kBandCentres{63, 125, 250, 500, 1000, 2000, 4000, 8000, 12500, 16000};
inline constexpr float kBandwidthSemitones = 18.0f;

struct EqPreset {
  const char* name;  // shown in the equaliser's menu
  std::array<int, kBandCount> gains;
};

enum EqMode { EqOff = 0, EqUser = 1, EqFlat = 2, EqLastPreset = 14 };

// Index = mode (0..14). Modes 0 and 1 have no gains of their own.
const std::array<EqPreset, 15>& eqPresets();

// Writes the mode's gains into the settings' band values (mode 1 keeps the member's values, mode 0
// leaves them).
void applyEqPreset(Global& settings);

// A band step (-12..+12 on the sliders) as effect gain: step x 10 / 12 dB, limited to +-10 dB.
float eqStepToDb(int step);

}  // namespace audio
