#pragma once
// Plays the decoded 16-bit PCM of a music video through our sound library, and is the pipeline's
// clock while it plays. The PCM goes into a bounded queue; the sound library reads it as a WAV
// stream through its caller-procedure stream (the read procedure waits for PCM), on its own decode
// thread. A writer more than about a second ahead waits, which paces the audio chain in real time.
//
// Sound that stops being taken (the output failed: the sound server went, the device broke) is
// noticed by the writer and the end's wait, which never wait longer than kStallLimit for the
// library while it is not paused: the renderer turns failed and the pipeline goes on by the wall
// clock without sound, rather than waiting for ever.
//
// Threads: write/endOfStream on the audio chain's thread; the read procedure on the sound library's
// decode thread; the stream is created on the renderer's own starter thread (creating it reads the
// first PCM, which the writer must be free to deliver); position/pause/resume/stop from the
// player. The queue and flags are guarded by mutex_.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "audio/soundlib/sound_library.h"

namespace media {

class AudioRenderer {
public:
  explicit AudioRenderer(soundlib::SoundLibrary& library);
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  // A new stream of `channels` at `rate`, whose first sample plays at `startSeconds` of the file.
  bool start(int rate, int channels, double startSeconds);
  // How long the library may take nothing while it plays before its output counts as failed.
  static constexpr std::chrono::milliseconds kStallLimit{3000};

  // Queues PCM; waits while the queue is full. False once stopped. Once failed it queues
  // nothing and returns true at once: the caller paces itself.
  bool write(const std::uint8_t* pcm, std::size_t bytes, std::stop_token stop);
  // No more PCM: once what is queued has played, finished() turns true.
  void endOfStream();
  bool finished() const { return finished_; }
  // Waits until finished, stopped, or `stop` is requested.
  void waitFinished(std::stop_token stop);
  void pause();
  void resume();
  // Frees the stream and drops what is queued.
  void stop();
  // Seconds of the file now playing; negative before the stream plays.
  double position() const;
  // The sound library refused the stream or stopped taking it: the caller times by the wall clock
  // instead.
  bool failed() const { return failed_; }
  // Seconds of the file heard when it failed (where the sound started when it never played):
  // where the wall clock takes over.
  double failedAt() const;

private:
  static std::uint32_t readProc(void* buffer, std::uint32_t length, void* user);
  static void endSync(soundlib::Handle, soundlib::Handle, std::uint32_t, void* user);
  std::uint32_t read(std::uint8_t* buffer, std::uint32_t length);
  void createStream();
  // With mutex_ held: the library took nothing for kStallLimit while it should have.
  void outputStalled();

  soundlib::SoundLibrary& library_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> ring_;  // the WAV header first, then PCM
  std::size_t head_ = 0, used_ = 0;
  bool ended_ = false;    // no more PCM will come
  bool stopped_ = true;
  bool paused_ = false;
  std::atomic<bool> finished_{false};
  std::atomic<bool> failed_{false};
  std::uint64_t written_ = 0;  // PCM bytes queued since start
  std::uint64_t reads_ = 0;    // reads by the library since start
  soundlib::Handle stream_ = 0;
  double startSeconds_ = 0;
  double failedAt_ = 0;
  int bytesPerSecond_ = 0;
  std::jthread starter_;
};

}  // namespace media
