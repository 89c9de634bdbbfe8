#include "service/synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace service {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator so songs do not depend on the standard library's engines.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

double noteHz(int midi) {
  // Equal temperament, looked up: the render loop asks for several notes per sample.
  static const auto table = [] {
    std::array<double, 128> t{};
    for (int n = 0; n < 128; ++n) t[n] = 440.0 * std::pow(2.0, (n - 69) / 12.0);
    return t;
  }();
  return table[static_cast<size_t>(std::clamp(midi, 0, 127))];
}

// sin(2 pi x) from a table with linear interpolation: x is in cycles. Exact enough for music and
// several times cheaper than std::sin in a loop that runs millions of times per song.
double cycleSin(double x) {
  constexpr int kSize = 4096;
  static const auto table = [] {
    std::array<float, kSize + 1> t{};
    for (int i = 0; i <= kSize; ++i) t[i] = static_cast<float>(std::sin(2 * kPi * i / kSize));
    return t;
  }();
  double pos = (x - std::floor(x)) * kSize;
  int i = static_cast<int>(pos);
  double frac = pos - i;
  return table[i] + (table[i + 1] - table[i]) * frac;
}

}  // namespace

SongSynth::SongSynth(const SongRecipe& recipe) : recipe_(recipe) {
  totalFrames_ = static_cast<std::int64_t>(recipe_.durationSeconds) * kSampleRate;
  beatSeconds_ = 60.0 / std::clamp(recipe_.tempo, 40, 220);
  static const int progressions[4][4] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 4, 4}};
  Lcg rng{recipe_.seed * 2654435761u + 17};
  const int* p = progressions[rng.below(4)];
  std::copy(p, p + 4, progression_);
  int degree = 0;
  for (int& m : melody_) {
    if (rng.below(6) == 0) {
      m = -100;
      continue;
    }
    degree = std::clamp(degree + rng.below(5) - 2, -2, 9);
    m = degree;
  }
}

int SongSynth::scaleNote(int degree) const {
  static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  static const int minor[7] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = recipe_.minor ? minor : major;
  int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  int index = degree - octave * 7;
  return recipe_.rootNote + octave * 12 + scale[index];
}

float SongSynth::noise(std::int64_t n) const {
  std::uint32_t x = static_cast<std::uint32_t>(n) * 747796405u + recipe_.seed * 2891336453u;
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return static_cast<float>(x) / 2147483648.0f - 1.0f;
}

std::size_t SongSynth::render(float* out, std::size_t frames) {
  std::size_t written = 0;
  const double barSeconds = beatSeconds_ * 4;
  const double songSeconds = static_cast<double>(totalFrames_) / kSampleRate;
  while (written < frames && position_ < totalFrames_) {
    const double t = static_cast<double>(position_) / kSampleRate;
    const long bar = static_cast<long>(t / barSeconds);
    const double beatPos = t / beatSeconds_;
    const long beat = static_cast<long>(beatPos);
    const double sinceBeat = (beatPos - beat) * beatSeconds_;
    const long eighth = static_cast<long>(beatPos * 2);
    const double sinceEighth = (beatPos * 2 - eighth) * beatSeconds_ / 2;
    const int chordDegree = progression_[bar % 4];

    // Pad: the chord's triad, a few harmonics each, swelling in at every bar.
    double pad = 0;
    const double sinceBar = t - bar * barSeconds;
    const double padEnv = std::min(1.0, sinceBar / 0.3) * (0.6 + 0.4 * std::exp(-sinceBar * 1.5));
    for (int voice = 0; voice < 3; ++voice) {
      double f = noteHz(scaleNote(chordDegree + voice * 2));
      for (int h = 1; h <= 3; ++h) pad += cycleSin(f * h * t) / (h * 1.6);
    }
    pad *= 0.06 * padEnv;

    // Bass: the chord root an octave down, plucked on every beat (fifth on the off beats).
    int bassNote = scaleNote(chordDegree + ((beat % 2) ? 4 : 0)) - 24;
    double bf = noteHz(bassNote);
    double bass = (cycleSin(bf * sinceBeat) + 0.3 * cycleSin(2 * bf * sinceBeat)) *
                  std::exp(-sinceBeat * 3.0) * 0.22;

    // Melody: one note per eighth from the pattern, with a touch of vibrato.
    double melody = 0;
    int m = melody_[eighth % 64];
    if (m != -100 && (recipe_.style != 2 || eighth % 2 == 0)) {
      double f = noteHz(scaleNote(m + chordDegree % 3) + 12);
      double vib = 1.0 + 0.004 * cycleSin(5.5 * t);
      double env = std::min(1.0, sinceEighth / 0.01) * std::exp(-sinceEighth * 4.0);
      melody = (cycleSin(f * vib * sinceEighth) + 0.25 * cycleSin(3 * f * sinceEighth)) * env * 0.16;
    }

    // Drums.
    double drums = 0;
    float n = noise(position_);
    if (recipe_.style != 1) {
      const bool kick = recipe_.style == 2 || beat % 2 == 0;
      if (kick) {
        double f = 50 + 70 * std::exp(-sinceBeat * 30);
        drums += cycleSin(f * sinceBeat) * std::exp(-sinceBeat * 9) * 0.45;
      }
      if (beat % 2 == 1) drums += (n * 0.5 + cycleSin(190 * sinceBeat) * 0.3) * std::exp(-sinceBeat * 18) * 0.35;
      float hat = n - noise(position_ - 1);  // a crude high pass: hats are mostly the top end
      drums += hat * std::exp(-sinceEighth * 60) * 0.08;
    }

    // Fade in and out so every song starts and ends cleanly.
    double fade = std::min({1.0, t / 1.0, (songSeconds - t) / 1.5});
    fade = std::max(0.0, fade);
    double left = (pad * 1.1 + bass + melody * 0.7 + drums) * fade;
    double right = (pad * 0.9 + bass + melody * 1.2 + drums) * fade;
    out[written * 2] = static_cast<float>(std::clamp(left, -1.0, 1.0));
    out[written * 2 + 1] = static_cast<float>(std::clamp(right, -1.0, 1.0));
    ++written;
    ++position_;
  }
  return written;
}

}  // namespace service
