// A playback stream on one PulseAudio sink (PipeWire desktops answer the same protocol), on the
// asynchronous API: the server asks for data through the write callback, which wakes the mixer; the
// mixer hands over 100 ms at a time into a 500 ms server buffer. Small writes into a small buffer
// would wake the client, the server and its mixer dozens of times a second.
//
// Pause holds the stream (cork) with its queue intact; seek and stop flush it; the stream's gain is
// set at the server, so a volume change is heard at once instead of after the queued half second.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/soundlib/errors.h"
#include "audio/soundlib/output.h"
#include "audio/soundlib/sound_library.h"
#include "vexil/log.h"

namespace soundlib {
namespace {

constexpr std::uint32_t kBytesPerMs = kSampleRate * kBytesPerFrame / 1000;
constexpr std::uint32_t kBlockMs = 100;
constexpr std::uint32_t kQueueMs = 500;
// A server that stops answering cannot hold a caller longer than this.
constexpr pa_usec_t kOperationLimitUs = 2'000'000;

class PulseOutput : public Output {
public:
  ~PulseOutput() override {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (stream_) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }

  // Connects, opens the stream on `sink` and waits until it is ready. Null on failure.
  static std::unique_ptr<PulseOutput> open(const std::string& server, const std::string& sink,
                                           const std::string& appName, std::string* why) {
    auto out = std::unique_ptr<PulseOutput>(new PulseOutput);
    if (out->start(server, sink, appName)) return out;
    *why = out->context_ ? pa_strerror(pa_context_errno(out->context_)) : "no memory";
    return nullptr;
  }

  bool write(const float* frames, int count, std::uint64_t generation) override {
    const auto* p = reinterpret_cast<const std::uint8_t*>(frames);
    std::size_t left = static_cast<std::size_t>(count) * kBytesPerFrame;
    pa_threaded_mainloop_lock(loop_);
    bool ok = true;
    while (left > 0) {
      if (generation != generation_ || aborted_) break;  // mixed before a flush: stale
      if (!streamGood()) {
        ok = false;
        break;
      }
      const std::size_t room = pa_stream_writable_size(stream_);
      // The server asks for at least a block at a time; waiting for that much keeps wake-ups rare.
      if (room == static_cast<std::size_t>(-1) || room < std::min<std::size_t>(left, kBlockMs * kBytesPerMs)) {
        pa_threaded_mainloop_wait(loop_);  // woken by the write and state callbacks, abort and flush
        continue;
      }
      const std::size_t n = std::min(room, left);
      if (pa_stream_write(stream_, p, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        ok = false;
        break;
      }
      p += n;
      left -= n;
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ok && !failed_) {
      failed_ = true;
      vexil::log("SoundLibrary::PulseOutput write error = %s", pa_strerror(pa_context_errno(context_)));
    }
    return ok;
  }

  void hold(bool on) override {
    pa_threaded_mainloop_lock(loop_);
    if (streamGood()) run(pa_stream_cork(stream_, on ? 1 : 0, &PulseOutput::onSuccess, this), false);
    pa_threaded_mainloop_unlock(loop_);
  }

  int blockFrames() const override { return static_cast<int>(kSampleRate * kBlockMs / 1000); }
  bool hasStreamVolume() const override { return true; }

  void setStreamVolume(float v) override {
    pa_cvolume volume;
    pa_cvolume_set(&volume, kChannels, pa_sw_volume_from_linear(std::max(0.0, static_cast<double>(v))));
    pa_threaded_mainloop_lock(loop_);
    if (streamGood())
      run(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume,
                                           &PulseOutput::onContextSuccess, this),
          true);
    pa_threaded_mainloop_unlock(loop_);
  }

  int queuedFrames() override {
    pa_threaded_mainloop_lock(loop_);
    std::size_t room = streamGood() ? pa_stream_writable_size(stream_) : static_cast<std::size_t>(-1);
    const pa_buffer_attr* attr = streamGood() ? pa_stream_get_buffer_attr(stream_) : nullptr;
    const std::size_t target = attr ? attr->tlength : 0;
    pa_threaded_mainloop_unlock(loop_);
    if (room == static_cast<std::size_t>(-1) || room >= target) return 0;
    return static_cast<int>((target - room) / kBytesPerFrame);
  }

  void abort() override {
    pa_threaded_mainloop_lock(loop_);
    aborted_ = true;
    pa_threaded_mainloop_signal(loop_, 0);
    pa_threaded_mainloop_unlock(loop_);
  }

protected:
  void dropQueued() override {
    pa_threaded_mainloop_lock(loop_);
    if (streamGood()) run(pa_stream_flush(stream_, &PulseOutput::onSuccess, this), false);
    pa_threaded_mainloop_signal(loop_, 0);  // a write waiting for room sees the new generation
    pa_threaded_mainloop_unlock(loop_);
  }

private:
  PulseOutput() = default;

  bool streamGood() const {
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY &&
           pa_context_get_state(context_) == PA_CONTEXT_READY;
  }

  // With the loop locked: lets the operation run; when `wait`, until the server answered it (bounded).
  void run(pa_operation* op, bool wait) {
    if (!op) return;
    if (wait) {
      const pa_usec_t until = pa_rtclock_now() + kOperationLimitUs;
      while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && streamGood() && !aborted_ &&
             pa_rtclock_now() < until)
        waitUntil(until);
    }
    pa_operation_unref(op);
  }

  // Waits for a signal of the loop, or the time; the loop must be locked.
  void waitUntil(pa_usec_t until) {
    pa_time_event* timer = pa_context_rttime_new(context_, until, &PulseOutput::onTimer, this);
    pa_threaded_mainloop_wait(loop_);
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  }

  bool start(const std::string& server, const std::string& sink, const std::string& appName) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    pa_threaded_mainloop_set_name(loop_, "zm-pulse-out");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), appName.c_str());
    if (!context_) return false;
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    pa_threaded_mainloop_lock(loop_);
    const bool ok = pa_threaded_mainloop_start(loop_) >= 0 && connectStream(sink);
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }

  // With the loop locked and running.
  bool connectStream(const std::string& sink) {
    const pa_usec_t until = pa_rtclock_now() + kOperationLimitUs;
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || pa_rtclock_now() >= until) return false;
      waitUntil(until);
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannels};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    stream_ = pa_stream_new_with_proplist(context_, "music", &spec, nullptr, props);
    pa_proplist_free(props);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWritable, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = kQueueMs * kBytesPerMs;
    attr.minreq = kBlockMs * kBytesPerMs;
    // Playback starts as soon as the first block is there: the first sample is not held back until
    // the whole queue is full.
    attr.prebuf = kBlockMs * kBytesPerMs;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The sink may sleep as long as our queue allows: its wake-ups are the server's cost.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), &attr, flags, nullptr,
                                   nullptr) < 0)
      return false;
    while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) || pa_rtclock_now() >= until) return false;
      waitUntil(until);
    }
    return true;
  }

  static void onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
  }
  static void onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
  }
  static void onWritable(pa_stream*, std::size_t, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
  }
  static void onSuccess(pa_stream*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
  }
  static void onContextSuccess(pa_context*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
  }
  static void onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool aborted_ = false;  // guarded by the loop's lock
  bool failed_ = false;   // the mixer thread's
};

}  // namespace

std::unique_ptr<Output> makePulseOutput(const std::string& server, const std::string& sink,
                                        const std::string& appName, int* error) {
  std::string why;
  auto out = PulseOutput::open(server, sink, appName, &why);
  if (!out) {
    vexil::log("SoundLibrary::PulseOutput open %s error = %s", sink.c_str(), why.c_str());
    if (error) *error = kErrorDriver;
    return nullptr;
  }
  return out;
}

}  // namespace soundlib
