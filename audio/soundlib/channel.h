#pragma once
// One stream: its source, its decoder, a decode thread that keeps about half a second of audio ready,
// the effects and the volume applied as the audio is taken, and its playing state.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/soundlib/byte_source.h"
#include "audio/soundlib/decoder.h"
#include "audio/soundlib/parametric_eq.h"
#include "audio/soundlib/sound_library.h"

namespace soundlib {

struct SyncEntry {
  Handle handle;
  SyncType type;
  SyncProc proc;
  void* user;
};

class Channel {
public:
  Channel(Handle handle, std::unique_ptr<ByteSource> source, std::unique_ptr<Decoder> decoder, bool decodeOnly,
          bool autoFree);
  ~Channel();

  Handle handle() const { return handle_; }
  bool decodeOnly() const { return decodeOnly_; }
  bool autoFree() const { return autoFree_; }
  ByteSource& source() { return *source_; }
  std::int64_t lengthFrames() const { return lengthFrames_; }

  // Starts the decode thread (played streams only).
  void startDecoding();
  // Stops the decode thread; the channel is dead afterwards.
  void shutdown();

  ChannelState state() const { return state_.load(); }
  void setState(ChannelState s) { state_ = s; }
  int device() const { return device_.load(); }
  void setDevice(int d) { device_ = d; }

  // Mixer side: takes up to `count` frames with effects and volume applied, without blocking.
  int pull(float* out, int count);
  // Something to take: decoded frames, or the end to report.
  bool ready() const;
  // Called (from the decode thread) when the channel becomes ready; the device it plays on sets it.
  void setWake(std::function<void()> wake);
  // True once, when everything was decoded and taken: the stream has ended.
  bool takeEnded();

  // Decode-only streams: decodes in the caller's thread.
  int pullBlocking(float* out, int count);

  std::int64_t positionFrames() const;
  bool seek(std::int64_t frame);

  void setVolume(float v) { volume_ = v; }
  float volume() const { return volume_; }
  // The output applies this channel's volume itself (at the sound server): pull() leaves it out.
  void setVolumeOutside(bool outside) { volumeOutside_ = outside; }

  Handle addEffect(Handle fx, int priority);
  bool removeEffect(Handle fx);
  bool setEffect(Handle fx, const ParamEq& p);
  bool getEffect(Handle fx, ParamEq* p);

  void addSync(const SyncEntry& s);
  // Runs the end callbacks. A free waits for callbacks under way and drops those not yet run, so an
  // owner that frees its stream is never called afterwards.
  void runEndSyncs();
  void clearSyncs();

private:
  void decodeLoop();
  void applyEffects(float* frames, int count);  // with mutex_ held
  size_t ringUsed() const { return ringWrite_ - ringRead_; }

  const Handle handle_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<Decoder> decoder_;
  const bool decodeOnly_;
  const bool autoFree_;
  const std::int64_t lengthFrames_;
  std::atomic<ChannelState> state_{ChannelState::Stopped};
  std::atomic<int> device_{0};
  std::atomic<float> volume_{1.0f};
  std::atomic<bool> volumeOutside_{false};
  std::mutex wakeMutex_;  // guards wake_; never held together with mutex_
  std::function<void()> wake_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  std::vector<float> ring_;          // interleaved frames
  size_t ringFrames_ = 0;
  std::uint64_t ringRead_ = 0;       // frame counters, never wrapped
  std::uint64_t ringWrite_ = 0;
  bool decoderWaiting_ = false;
  bool decodeEnded_ = false;
  bool endReported_ = false;
  bool quit_ = false;
  std::optional<std::int64_t> seekTo_;
  std::int64_t position_ = 0;        // frames taken since the start

  struct Effect {
    Handle handle;
    int priority;
    PeakingFilter filter;
  };
  std::vector<Effect> effects_;
  std::recursive_mutex syncMutex_;  // held while callbacks run
  std::vector<SyncEntry> syncs_;
};

}  // namespace soundlib
