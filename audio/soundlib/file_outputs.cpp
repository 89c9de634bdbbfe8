// The two outputs without hardware: silence paced by the clock, and a WAV file.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "audio/soundlib/errors.h"
#include "audio/soundlib/output.h"
#include "audio/soundlib/sound_library.h"

namespace soundlib {
namespace {

using Clock = std::chrono::steady_clock;

// Takes frames at the speed a sound card would: a write returns once the frames before it would have
// been heard, keeping about 40 ms queued like a real device.
class NullOutput : public Output {
public:
  bool write(const float*, int count, std::uint64_t) override {
    const auto now = Clock::now();
    if (dropped_.exchange(false)) frames_ = 0;
    if (frames_ == 0 || now > due()) {  // first write, or after a pause: time starts again
      start_ = now;
      frames_ = 0;
    }
    frames_ += count;
    const auto wake = due() - std::chrono::milliseconds(40);
    if (wake > now) std::this_thread::sleep_until(wake);
    return true;
  }
protected:
  // Called from other threads than the mixer's: the clock starts again at the mixer's next write.
  void dropQueued() override { dropped_ = true; }

private:
  Clock::time_point due() const {
    return start_ + std::chrono::microseconds(frames_ * 1'000'000 / kSampleRate);
  }
  Clock::time_point start_;  // start_ and frames_: the mixer thread's
  std::int64_t frames_ = 0;
  std::atomic<bool> dropped_{false};
};

void putLE(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 32-bit float WAV; the sizes in the header are written again when the file is closed.
class WavOutput : public Output {
public:
  explicit WavOutput(std::FILE* f) : file_(f) { writeHeader(); }
  ~WavOutput() override {
    writeHeader();
    std::fclose(file_);
  }
  bool write(const float* frames, int count, std::uint64_t generation) override {
    if (generation != generation_) return true;  // mixed before a flush (a seek): never heard
    size_t n = std::fwrite(frames, kBytesPerFrame, static_cast<size_t>(count), file_);
    dataBytes_ += static_cast<std::uint32_t>(n * kBytesPerFrame);
    return n == static_cast<size_t>(count);
  }

private:
  void writeHeader() {
    std::uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    putLE(h + 4, 36 + dataBytes_, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLE(h + 16, 16, 4);
    putLE(h + 20, 3, 2);  // IEEE float
    putLE(h + 22, kChannels, 2);
    putLE(h + 24, kSampleRate, 4);
    putLE(h + 28, kSampleRate * kBytesPerFrame, 4);
    putLE(h + 32, kBytesPerFrame, 2);
    putLE(h + 34, 32, 2);
    std::memcpy(h + 36, "data", 4);
    putLE(h + 40, dataBytes_, 4);
    long at = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    if (at > 44) std::fseek(file_, at, SEEK_SET);
    std::fflush(file_);
  }
  std::FILE* file_;
  std::uint32_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<Output> makeNullOutput() { return std::make_unique<NullOutput>(); }

std::unique_ptr<Output> makeWavOutput(const std::string& path, int* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = kErrorFileOpen;
    return nullptr;
  }
  return std::make_unique<WavOutput>(f);
}

}  // namespace soundlib
