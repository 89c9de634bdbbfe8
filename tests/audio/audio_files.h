#pragma once
// Audio files made by the tests themselves with the ffmpeg command-line tool, and a reader for the
// 32-bit float WAV files our WAV output writes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// A stereo sine of `seconds` at `frequency` Hz, encoded by the file's extension (.mp3 .mp2 .flac .ogg .wav).
// `extra` adds encoder options such as "-b:a 320k". Returns false when ffmpeg failed.
inline bool makeTone(const std::string& path, double seconds, double frequency = 440.0,
                     const std::string& extra = "", double amplitude = 0.5) {
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=%g*sin(2*PI*%g*t)|%g*sin(2*PI*%g*t):s=44100:d=%g' %s '%s'",
                amplitude, frequency, amplitude, frequency, seconds, extra.c_str(), path.c_str());
  return std::system(cmd) == 0;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The samples of a 32-bit float WAV written by our WAV output (44-byte header).
inline std::vector<float> readFloatWav(const std::string& path) {
  std::string bytes = readFile(path);
  std::vector<float> out;
  if (bytes.size() < 44) return out;
  out.resize((bytes.size() - 44) / 4);
  std::memcpy(out.data(), bytes.data() + 44, out.size() * 4);
  return out;
}

// Root mean square of the left channel of interleaved stereo frames [from, to).
inline double rmsLeft(const std::vector<float>& pcm, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < to && 2 * i < pcm.size(); ++i, ++n) sum += double(pcm[2 * i]) * pcm[2 * i];
  return n ? std::sqrt(sum / n) : 0.0;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace testsupport
