#pragma once
// Plays the decoded 16-bit PCM of a music video through our sound library, and is the pipeline's
// clock while it plays. The PCM goes into a bounded queue; the sound library reads it as a WAV
// stream through its caller-procedure stream (the read procedure waits for PCM), on its own decode
// thread. A writer more than about a second ahead waits, which paces the audio chain in real time.
//
// Threads: write/endOfStream on the audio chain's thread; the read procedure on the sound library's
// decode thread; the stream is created on the renderer's own starter thread (creating it reads the
// first PCM, which the writer must be free to deliver); position/pause/resume/stop from the
// player. The queue and flags are guarded by mutex_.
#include <atomic>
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
  // Queues PCM; waits while the queue is full. False once stopped.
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
  // The sound library refused the stream: the caller times by the wall clock instead.
  bool failed() const { return failed_; }

private:
  static std::uint32_t readProc(void* buffer, std::uint32_t length, void* user);
  static void endSync(soundlib::Handle, soundlib::Handle, std::uint32_t, void* user);
  std::uint32_t read(std::uint8_t* buffer, std::uint32_t length);
  void createStream();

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
  soundlib::Handle stream_ = 0;
  double startSeconds_ = 0;
  int bytesPerSecond_ = 0;
  std::jthread starter_;
};

}  // namespace media
