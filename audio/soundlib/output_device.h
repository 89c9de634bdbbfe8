#pragma once
// An initialised output device: its output and the mixer thread that takes audio from the streams
// playing on it and writes it out, as fast as the output accepts.
//
// Threads: the mixer thread runs run(); the library's callers attach, detach, pause and flush from
// theirs. mutex_ guards channels_, volumeChannel_, held_, quit_ and failed_; the output is called
// without it (its own lock orders its calls). A channel's wake lock is taken before mutex_ (a decoder
// wakes the mixer holding it), never while mutex_ is held.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/soundlib/channel.h"
#include "audio/soundlib/output.h"

namespace soundlib {

class OutputDevice {
public:
  using EndedFn = std::function<void(const std::shared_ptr<Channel>&)>;
  OutputDevice(int number, std::unique_ptr<Output> output, EndedFn onEnded);
  ~OutputDevice();

  int number() const { return number_; }
  void attach(const std::shared_ptr<Channel>& channel);
  // A channel that leaves while it was heard (playing, or paused with audio queued) takes its queued
  // audio with it; one that ended by itself leaves its tail to play out.
  void detach(const Channel* channel, bool wasHeard);
  std::vector<std::shared_ptr<Channel>> channels() const;
  void setStarted(bool started);
  bool started() const { return started_; }
  void wake();
  // A channel stopped playing (pause): when nothing else plays, the output holds at once, keeping its
  // queue for the resume.
  void channelPaused();
  // A channel plays (again): a held output lets go at once. The mixer cannot do it itself when it
  // sits in a write waiting for room, which a held stream never makes.
  void channelPlaying();
  // A channel moved its position: what is queued belongs to the old one.
  void flush();
  // The channel's volume changed; the output applies it itself when the channel is alone on it.
  void volumeChanged(const Channel* channel);
  // Frames of `channel` written out but not heard yet (known while it is alone on the device).
  int queuedFrames(const Channel* channel);

private:
  void run();
  bool anyPlaying() const;
  bool anyReady() const;
  void updateVolumeOwner();  // with mutex_ held

  const int number_;
  std::unique_ptr<Output> output_;
  EndedFn onEnded_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Channel>> channels_;
  const Channel* volumeChannel_ = nullptr;  // the channel whose gain the output applies
  std::atomic<bool> started_{true};
  bool held_ = true;  // outputs start held and are let go when something plays
  bool quit_ = false;
  bool failed_ = false;
  std::thread thread_;
};

// Runs the library's callbacks (end syncs, automatic frees) one after another on one thread of its own,
// so a callback may call the library.
class SyncThread {
public:
  SyncThread();
  ~SyncThread();
  void post(std::function<void()> job);

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> jobs_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace soundlib
