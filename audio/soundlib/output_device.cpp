#include "audio/soundlib/output_device.h"

#include <algorithm>
#include <chrono>

#include "vexil/log.h"

namespace soundlib {
namespace {
constexpr int kMixFrames = kSampleRate / 100;  // 10 ms per write
}

OutputDevice::OutputDevice(int number, std::unique_ptr<Output> output, EndedFn onEnded)
    : number_(number), output_(std::move(output)), onEnded_(std::move(onEnded)) {
  thread_ = std::thread([this] { run(); });
}

OutputDevice::~OutputDevice() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void OutputDevice::attach(const std::shared_ptr<Channel>& channel) {
  {
    std::lock_guard lock(mutex_);
    channels_.push_back(channel);
  }
  cv_.notify_all();
}

void OutputDevice::detach(const Channel* channel) {
  std::lock_guard lock(mutex_);
  std::erase_if(channels_, [&](const auto& c) { return c.get() == channel; });
}

std::vector<std::shared_ptr<Channel>> OutputDevice::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}

void OutputDevice::setStarted(bool started) {
  started_ = started;
  if (!started) output_->flush();
  cv_.notify_all();
}

bool OutputDevice::anyPlaying() const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [](const auto& c) { return c->state() == ChannelState::Playing; });
}

void OutputDevice::run() {
  std::vector<float> mix(static_cast<size_t>(kMixFrames) * kChannels);
  std::vector<float> part(mix.size());
  std::vector<std::shared_ptr<Channel>> active;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Sleeps without waking while nothing plays.
      cv_.wait(lock, [&] { return quit_ || (started_ && !failed_ && anyPlaying()); });
      if (quit_) return;
      active.clear();
      for (const auto& c : channels_)
        if (c->state() == ChannelState::Playing) active.push_back(c);
    }
    int produced = 0;
    for (const auto& c : active) {
      float* dst = produced == 0 ? mix.data() : part.data();
      const int n = c->pull(dst, kMixFrames);
      if (n == 0) {
        if (c->takeEnded()) {
          c->setState(ChannelState::Stopped);
          onEnded_(c);
        }
        continue;
      }
      if (dst == part.data()) {
        if (n > produced) std::fill(mix.begin() + produced * kChannels, mix.begin() + n * kChannels, 0.0f);
        for (int i = 0; i < n * kChannels; ++i) mix[static_cast<size_t>(i)] += part[static_cast<size_t>(i)];
      }
      produced = std::max(produced, n);
    }
    if (produced == 0) {
      // Playing but nothing decoded yet (a stream still arriving): look again shortly.
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, std::chrono::milliseconds(10), [&] { return quit_; });
      continue;
    }
    if (!output_->write(mix.data(), produced)) {
      // The output is gone (its device was removed). Streams wait here until they are moved elsewhere.
      std::lock_guard lock(mutex_);
      failed_ = true;
      vexil::log("SoundLibrary::OutputDevice device %d output failed", number_);
    }
  }
}

SyncThread::SyncThread() {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty() && quit_) return;
      auto jobs = std::move(jobs_);
      jobs_.clear();
      lock.unlock();
      for (auto& j : jobs) j();
      lock.lock();
    }
  });
}

SyncThread::~SyncThread() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void SyncThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

}  // namespace soundlib
