#pragma once
// Music made in code for the demo catalogue: a chord progression with a pad, a walking bass, a
// melody and a drum pattern, all derived from a seed so the same song always sounds (and
// encodes) the same.
#include <cstddef>
#include <cstdint>

namespace service {

struct SongRecipe {
  std::uint32_t seed = 1;
  int durationSeconds = 30;
  int tempo = 110;      // beats per minute
  int rootNote = 57;    // MIDI note of the key's root
  bool minor = false;
  int style = 0;        // 0 pop, 1 ballad (no drums, softer), 2 dance (four on the floor)
};

class SongSynth {
public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  explicit SongSynth(const SongRecipe& recipe);

  std::int64_t totalFrames() const { return totalFrames_; }
  // Renders up to `frames` stereo frames (interleaved, -1..1) and returns how many were written;
  // 0 at the end of the song.
  std::size_t render(float* out, std::size_t frames);

private:
  float noise(std::int64_t n) const;
  int scaleNote(int degree) const;

  SongRecipe recipe_;
  std::int64_t totalFrames_;
  std::int64_t position_ = 0;
  double beatSeconds_;
  int progression_[4];
  int melody_[64];  // scale degrees per eighth over 8 bars; -100 is a rest
};

}  // namespace service
