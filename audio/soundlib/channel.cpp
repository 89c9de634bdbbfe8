#include "audio/soundlib/channel.h"

#include <algorithm>
#include <cstring>

#include "vexil/thread_name.h"

namespace soundlib {
namespace {
constexpr int kDecodeChunk = 2048;                        // frames per decode step
constexpr size_t kRingFrames = kSampleRate / 2;           // half a second decoded ahead
}  // namespace

Channel::Channel(Handle handle, std::unique_ptr<ByteSource> source, std::unique_ptr<Decoder> decoder,
                 bool decodeOnly, bool autoFree)
    : handle_(handle),
      source_(std::move(source)),
      decoder_(std::move(decoder)),
      decodeOnly_(decodeOnly),
      autoFree_(autoFree),
      lengthFrames_(decoder_->lengthFrames()) {}

Channel::~Channel() { shutdown(); }

void Channel::startDecoding() {
  if (decodeOnly_ || thread_.joinable()) return;
  ringFrames_ = kRingFrames;
  ring_.assign(ringFrames_ * kChannels, 0.0f);
  thread_ = std::thread([this] {
    vexil::setThreadName("zm-decode");
    decodeLoop();
  });
}

void Channel::shutdown() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    source_->abort();
  }
  cv_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // The decoder reads through the source: it goes first. Then the source lets go of what it holds
  // (a lent block goes back to its owner at once, not when the last handle on the channel goes).
  decoder_.reset();
  source_->release();
}

void Channel::decodeLoop() {
  std::vector<float> chunk(static_cast<size_t>(kDecodeChunk) * kChannels);
  for (;;) {
    std::optional<std::int64_t> seekTo;
    {
      std::unique_lock lock(mutex_);
      decoderWaiting_ = true;
      cv_.wait(lock, [&] {
        return quit_ || seekTo_ || (!decodeEnded_ && ringFrames_ - ringUsed() >= static_cast<size_t>(kDecodeChunk));
      });
      decoderWaiting_ = false;
      if (quit_) return;
      if (seekTo_) {
        seekTo = seekTo_;
        seekTo_.reset();
        source_->clearAbort();  // under the lock: a later seek's abort cannot be lost
      }
    }
    if (seekTo) {
      decoder_->seek(*seekTo);
      continue;
    }
    const int n = decoder_->read(chunk.data(), kDecodeChunk);
    std::unique_lock lock(mutex_);
    if (quit_) return;
    if (seekTo_) continue;  // decoded before the seek: stale
    const bool wasEmpty = ringUsed() == 0;
    if (n > 0) {
      size_t at = static_cast<size_t>(ringWrite_ % ringFrames_);
      size_t first = std::min<size_t>(static_cast<size_t>(n), ringFrames_ - at);
      std::memcpy(&ring_[at * kChannels], chunk.data(), first * kChannels * sizeof(float));
      if (first < static_cast<size_t>(n))
        std::memcpy(&ring_[0], chunk.data() + first * kChannels, (n - first) * kChannels * sizeof(float));
      ringWrite_ += static_cast<std::uint64_t>(n);
    } else {
      decodeEnded_ = true;  // the end, or a source that failed: what was decoded still plays out
    }
    lock.unlock();
    // The mixer sleeps while its channels have nothing; it hears when this one has.
    if (wasEmpty) {
      std::lock_guard w(wakeMutex_);
      if (wake_) wake_();
    }
  }
}

bool Channel::ready() const {
  std::lock_guard lock(mutex_);
  return ringUsed() > 0 || (decodeEnded_ && !endReported_ && !seekTo_);
}

void Channel::setWake(std::function<void()> wake) {
  std::lock_guard w(wakeMutex_);
  wake_ = std::move(wake);
}

int Channel::pull(float* out, int count) {
  std::unique_lock lock(mutex_);
  const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(count), ringUsed()));
  if (n == 0) return 0;
  size_t at = static_cast<size_t>(ringRead_ % ringFrames_);
  size_t first = std::min<size_t>(static_cast<size_t>(n), ringFrames_ - at);
  std::memcpy(out, &ring_[at * kChannels], first * kChannels * sizeof(float));
  if (first < static_cast<size_t>(n))
    std::memcpy(out + first * kChannels, &ring_[0], (n - first) * kChannels * sizeof(float));
  ringRead_ += static_cast<std::uint64_t>(n);
  position_ += n;
  applyEffects(out, n);
  // The decoder is woken only when half the ring is free, not on every mixer round.
  const bool wake = decoderWaiting_ && !decodeEnded_ && ringUsed() <= ringFrames_ / 2;
  lock.unlock();
  if (wake) cv_.notify_all();
  return n;
}

int Channel::pullBlocking(float* out, int count) {
  std::lock_guard lock(mutex_);
  const int n = decoder_->read(out, count);
  if (n <= 0) return n;
  position_ += n;
  applyEffects(out, n);
  return n;
}

void Channel::applyEffects(float* frames, int count) {
  PeakingFilter* chain[32];
  int n = 0;
  for (auto& e : effects_) {
    if (n == 32) {
      PeakingFilter::processChain(chain, n, frames, count);
      n = 0;
    }
    chain[n++] = &e.filter;
  }
  if (n) PeakingFilter::processChain(chain, n, frames, count);
  const float v = volumeOutside_ ? 1.0f : volume_.load();
  if (v != 1.0f)
    for (int i = 0; i < count * kChannels; ++i) frames[i] *= v;
}

bool Channel::takeEnded() {
  std::lock_guard lock(mutex_);
  if (!decodeEnded_ || ringUsed() != 0 || endReported_ || seekTo_) return false;
  endReported_ = true;
  return true;
}

std::int64_t Channel::positionFrames() const {
  std::lock_guard lock(mutex_);
  return position_;
}

bool Channel::seek(std::int64_t frame) {
  if (frame < 0) return false;
  if (!decoder_ || (lengthFrames_ >= 0 && frame > lengthFrames_)) return false;
  {
    std::lock_guard lock(mutex_);
    position_ = frame;
    endReported_ = false;
    if (decodeOnly_) return decoder_->seek(frame);
    seekTo_ = frame;
    ringRead_ = ringWrite_;
    decodeEnded_ = false;
    source_->abort();  // a decoder waiting for pushed bytes lets go
  }
  cv_.notify_all();
  return true;
}

Handle Channel::addEffect(Handle fx, int priority) {
  std::lock_guard lock(mutex_);
  Effect e{fx, priority, PeakingFilter(kSampleRate)};
  // Higher priority runs first; equal priorities keep the order they were added in.
  auto it = std::find_if(effects_.begin(), effects_.end(), [&](const Effect& x) { return x.priority < priority; });
  effects_.insert(it, e);
  return fx;
}

bool Channel::removeEffect(Handle fx) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(effects_.begin(), effects_.end(), [&](const Effect& x) { return x.handle == fx; });
  if (it == effects_.end()) return false;
  effects_.erase(it);
  return true;
}

bool Channel::setEffect(Handle fx, const ParamEq& p) {
  std::lock_guard lock(mutex_);
  for (auto& e : effects_)
    if (e.handle == fx) {
      e.filter.set(p);
      return true;
    }
  return false;
}

bool Channel::getEffect(Handle fx, ParamEq* p) {
  std::lock_guard lock(mutex_);
  for (auto& e : effects_)
    if (e.handle == fx) {
      *p = e.filter.params();
      return true;
    }
  return false;
}

void Channel::addSync(const SyncEntry& s) {
  std::lock_guard lock(syncMutex_);
  syncs_.push_back(s);
}

void Channel::runEndSyncs() {
  std::lock_guard lock(syncMutex_);
  for (const auto& s : syncs_)
    if (s.type == SyncType::End && s.proc) s.proc(s.handle, handle_, 0, s.user);
}

void Channel::clearSyncs() {
  std::lock_guard lock(syncMutex_);
  syncs_.clear();
}

}  // namespace soundlib
