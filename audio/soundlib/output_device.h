#pragma once
// An initialised output device: its output and the mixer thread that takes audio from the streams
// playing on it and writes it out, as fast as the output accepts.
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
  void detach(const Channel* channel);
  std::vector<std::shared_ptr<Channel>> channels() const;
  void setStarted(bool started);
  bool started() const { return started_; }
  void wake() { cv_.notify_all(); }

private:
  void run();
  bool anyPlaying() const;

  const int number_;
  std::unique_ptr<Output> output_;
  EndedFn onEnded_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Channel>> channels_;
  std::atomic<bool> started_{true};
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
