#include "audio/soundlib/output_device.h"

#include <algorithm>
#include <chrono>

#include "vexil/log.h"
#include "vexil/thread_name.h"

namespace soundlib {

OutputDevice::OutputDevice(int number, std::unique_ptr<Output> output, EndedFn onEnded)
    : number_(number), output_(std::move(output)), onEnded_(std::move(onEnded)) {
  thread_ = std::thread([this] {
    vexil::setThreadName("zm-mixer");
    run();
  });
}

OutputDevice::~OutputDevice() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  output_->abort();
  cv_.notify_all();
  thread_.join();
  for (const auto& c : channels_) c->setWake(nullptr);
}

void OutputDevice::wake() {
  { std::lock_guard lock(mutex_); }  // a mixer between its check and its wait still sees the change
  cv_.notify_all();
}

void OutputDevice::attach(const std::shared_ptr<Channel>& channel) {
  channel->setWake([this] { wake(); });
  {
    std::lock_guard lock(mutex_);
    channels_.push_back(channel);
  }
  updateVolumeOwner();
  cv_.notify_all();
}

void OutputDevice::detach(const Channel* channel, bool wasHeard) {
  bool heard = wasHeard, othersPlay = false;
  std::shared_ptr<Channel> gone;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& c) { return c.get() == channel; });
    if (it == channels_.end()) return;
    gone = std::move(*it);
    channels_.erase(it);
    othersPlay = anyPlaying();
  }
  // Not under mutex_: a decoder wakes the mixer holding the channel's wake lock and then takes
  // mutex_, so the two locks are only ever taken in that order.
  gone->setWake(nullptr);
  if (heard && !othersPlay) {
    output_->flush();
    std::lock_guard lock(mutex_);
    if (!held_ && !anyPlaying()) {
      held_ = true;
      output_->hold(true);
    }
  }
  updateVolumeOwner();
}

std::vector<std::shared_ptr<Channel>> OutputDevice::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}

void OutputDevice::setStarted(bool started) {
  started_ = started;
  if (!started) {
    output_->flush();
    std::lock_guard lock(mutex_);
    held_ = true;
    output_->hold(true);
  } else {
    std::lock_guard lock(mutex_);  // a mixer between its check and its wait still sees the start
  }
  cv_.notify_all();
}

void OutputDevice::channelPaused() {
  std::lock_guard lock(mutex_);
  if (!held_ && !anyPlaying()) {
    held_ = true;
    output_->hold(true);
  }
}

void OutputDevice::channelPlaying() {
  {
    std::lock_guard lock(mutex_);
    if (held_ && started_) {
      held_ = false;
      output_->hold(false);
    }
  }
  cv_.notify_all();
}

void OutputDevice::flush() { output_->flush(); }

void OutputDevice::updateVolumeOwner() {
  if (!output_->hasStreamVolume()) return;
  std::shared_ptr<Channel> owner;
  std::vector<std::shared_ptr<Channel>> others;
  {
    std::lock_guard lock(mutex_);
    if (channels_.size() == 1) owner = channels_.front();
    for (const auto& c : channels_)
      if (c != owner) others.push_back(c);
    volumeChannel_ = owner.get();
  }
  // Alone on the device, a channel's gain is the server stream's: changes are heard at once. With
  // company, each channel's gain goes into the mix and the stream stays at full.
  for (const auto& c : others) c->setVolumeOutside(false);
  output_->setStreamVolume(owner ? owner->volume() : 1.0f);
  if (owner) owner->setVolumeOutside(true);
}

void OutputDevice::volumeChanged(const Channel* channel) {
  {
    std::lock_guard lock(mutex_);
    if (channel != volumeChannel_ || !channel) return;
  }
  output_->setStreamVolume(channel->volume());
}

int OutputDevice::queuedFrames(const Channel* channel) {
  {
    std::lock_guard lock(mutex_);
    if (channels_.size() != 1 || channels_.front().get() != channel) return 0;
  }
  return output_->queuedFrames();
}

bool OutputDevice::anyPlaying() const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [](const auto& c) { return c->state() == ChannelState::Playing; });
}

bool OutputDevice::anyReady() const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [](const auto& c) { return c->state() == ChannelState::Playing && c->ready(); });
}

void OutputDevice::run() {
  const int block = std::max(1, output_->blockFrames());
  std::vector<float> mix(static_cast<size_t>(block) * kChannels);
  std::vector<float> part(mix.size());
  std::vector<std::shared_ptr<Channel>> active;
  for (;;) {
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      // Sleeps without waking while nothing plays, and while what plays has nothing decoded yet (a
      // stream still arriving): the channel wakes it when it has.
      cv_.wait(lock, [&] { return quit_ || (started_ && !failed_ && anyReady()); });
      if (quit_) return;
      active.clear();
      for (const auto& c : channels_)
        if (c->state() == ChannelState::Playing) active.push_back(c);
      generation = output_->generation();
      if (held_) {
        held_ = false;
        output_->hold(false);
      }
    }
    int produced = 0;
    for (const auto& c : active) {
      float* dst = produced == 0 ? mix.data() : part.data();
      const int n = c->pull(dst, block);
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
    if (produced == 0) continue;
    if (!output_->write(mix.data(), produced, generation)) {
      // The output is gone (its device was removed). Streams wait here until they are moved elsewhere.
      std::lock_guard lock(mutex_);
      failed_ = true;
      vexil::log("SoundLibrary::OutputDevice device %d output failed", number_);
    }
  }
}

SyncThread::SyncThread() {
  thread_ = std::thread([this] {
    vexil::setThreadName("zm-sound-sync");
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
