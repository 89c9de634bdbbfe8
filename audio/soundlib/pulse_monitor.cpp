/*
 * Keeps a snapshot of a PulseAudio server's sinks and default sink, driven by a threaded main
 * loop. connect() blocks until the context is ready and the first sink list and server info have
 * arrived. After that, sink and server events call refresh(), which sends two queries; queryDone()
 * counts down their answers and then swaps the pending results into the mutex-guarded snapshot and
 * calls onChange_. A failed or terminated context clears the snapshot. The accessors read the
 * snapshot under mutex_ from any thread.
 */
#include "audio/soundlib/pulse_monitor.h"

#include <pulse/pulseaudio.h>

#include "vexil/log.h"

namespace soundlib {

PulseMonitor::~PulseMonitor() {
  // The loop is stopped first, so no callback runs while the context is torn down.
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (context_) {
    // Our own disconnect is not a lost server: no state callback, no "connection lost" line on quit.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

void PulseMonitor::onState(pa_context* c, void* self) {
  auto* m = static_cast<PulseMonitor*>(self);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // This wakes connect(), which waits on the loop for these states.
      pa_threaded_mainloop_signal(m->loop_, 0);
      break;
    default:
      break;
  }
  // The change is reported only if a snapshot had been published, so a failure during connect() is
  // neither logged nor passed on.
  if (pa_context_get_state(c) == PA_CONTEXT_FAILED || pa_context_get_state(c) == PA_CONTEXT_TERMINATED) {
    bool was;
    {
      std::lock_guard lock(m->mutex_);
      was = m->connected_;
      m->connected_ = false;
      m->sinks_.clear();
      m->default_.clear();
    }
    if (was) {
      vexil::log("SoundLibrary::PulseMonitor connection lost");
      if (m->onChange_) m->onChange_();
    }
  }
}

void PulseMonitor::onEvent(pa_context*, int type, unsigned, void* self) {
  auto* m = static_cast<PulseMonitor*>(self);
  const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  // The event index is ignored because refresh() fetches the whole list again.
  if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER) m->refresh();
}

// Asks for the sink list and the server's default; when both answers are in, they replace the known state
// and the owner is told. Events that arrive meanwhile ask again once the answers are in.
void PulseMonitor::refresh() {
  // Any number of events that arrive during a query round collapse into one further round.
  if (pendingQueries_ > 0) {
    rerun_ = true;
    return;
  }
  // One count for each query. The sink callback runs once per sink and then once more at the end
  // of the list, and only that last call counts down.
  pendingQueries_ = 2;
  pendingSinks_.clear();
  pa_operation* op = pa_context_get_sink_info_list(
      context_,
      [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* m = static_cast<PulseMonitor*>(self);
        if (!eol && info) {
          // A missing name or description becomes an empty string.
          m->pendingSinks_.push_back({info->name ? info->name : "", info->description ? info->description : ""});
          return;
        }
        m->queryDone();
      },
      this);
  if (op) pa_operation_unref(op);
  op = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* self) {
        auto* m = static_cast<PulseMonitor*>(self);
        m->pendingDefault_ = info && info->default_sink_name ? info->default_sink_name : "";
        m->queryDone();
      },
      this);
  if (op) pa_operation_unref(op);
}

void PulseMonitor::queryDone() {
  // From 2, the first answer leaves 1 and returns; the second reaches 0 and publishes.
  if (--pendingQueries_ > 0) return;
  {
    std::lock_guard lock(mutex_);
    sinks_ = pendingSinks_;
    default_ = pendingDefault_;
    connected_ = true;
  }
  // This wakes connect(), which waits for connected_.
  pa_threaded_mainloop_signal(loop_, 0);
  // onChange_ runs on the loop thread with the loop locked, but outside mutex_.
  if (onChange_) onChange_();
  if (rerun_) {
    rerun_ = false;
    refresh();
  }
}

std::unique_ptr<PulseMonitor> PulseMonitor::connect(const std::string& server, const std::string& appName,
                                                    std::function<void()> onChange) {
  // The constructor is private, so make_unique cannot reach it.
  auto m = std::unique_ptr<PulseMonitor>(new PulseMonitor);
  m->onChange_ = std::move(onChange);
  m->loop_ = pa_threaded_mainloop_new();
  if (!m->loop_) return nullptr;
  pa_threaded_mainloop_set_name(m->loop_, "zm-pulse-mon");
  m->context_ = pa_context_new(pa_threaded_mainloop_get_api(m->loop_), appName.c_str());
  if (!m->context_) return nullptr;
  // The callback is set before connecting, so no state change is missed.
  pa_context_set_state_callback(m->context_, &PulseMonitor::onState, m.get());
  if (pa_context_connect(m->context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                         nullptr) < 0)
    return nullptr;
  // The loop is locked before it starts, so its callbacks cannot run until this thread waits, and
  // the wait releases the lock.
  pa_threaded_mainloop_lock(m->loop_);
  if (pa_threaded_mainloop_start(m->loop_) < 0) {
    pa_threaded_mainloop_unlock(m->loop_);
    return nullptr;
  }
  for (;;) {
    pa_context_state_t st = pa_context_get_state(m->context_);
    if (st == PA_CONTEXT_READY) break;
    // A failed or terminated context returns null; the unique_ptr's destructor stops the loop and
    // frees the context.
    if (!PA_CONTEXT_IS_GOOD(st)) {
      pa_threaded_mainloop_unlock(m->loop_);
      return nullptr;
    }
    pa_threaded_mainloop_wait(m->loop_);
  }
  pa_context_set_subscribe_callback(
      m->context_,
      [](pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* self) { onEvent(c, t, idx, self); },
      m.get());
  pa_operation* op = pa_context_subscribe(
      m->context_, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
      nullptr, nullptr);
  if (op) pa_operation_unref(op);
  // The first answers are awaited so the device list is complete when connect returns.
  auto first = std::move(m->onChange_);
  m->refresh();
  while (!m->connected_) {
    // On failure, onState has already cleared connected_, so the check below returns null.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m->context_))) break;
    pa_threaded_mainloop_wait(m->loop_);
  }
  m->onChange_ = std::move(first);
  pa_threaded_mainloop_unlock(m->loop_);
  // The lock is taken because the loop thread may change connected_ once the loop is unlocked.
  if (!m->connected()) return nullptr;
  return m;
}

std::vector<SinkInfo> PulseMonitor::sinks() const {
  std::lock_guard lock(mutex_);
  return sinks_;
}

std::string PulseMonitor::defaultSink() const {
  std::lock_guard lock(mutex_);
  return default_;
}

bool PulseMonitor::connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

}  // namespace soundlib
