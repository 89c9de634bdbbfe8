/*
 * Runs each call on its own thread and hands its follow-up back to the main thread in start order.
 */
#include "app/core/background_calls.h"

#include <exception>

#include "vexil/log.h"

namespace core {

void BackgroundCalls::start(const char* name, std::function<void()> work, std::function<void()> then) {
  // Shared by the thread and the queued Call, so either can outlive the other.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  Call call;
  call.ended = ended;
  call.then = std::move(then);
  call.thread = std::jthread([name, work = std::move(work), ended, wake = wake_] {
    try {
      work();
    } catch (const std::exception& e) {
      vexil::log("BackgroundCalls %s failed: %s", name, e.what());
    } catch (...) {
      vexil::log("BackgroundCalls %s failed", name);
    }
    // Marked ended even after an exception, and before waking, so the deliver the wake leads to
    // sees it.
    ended->store(true);
    if (wake) wake();
  });
  calls_.push_back(std::move(call));
}

void BackgroundCalls::deliver() {
  // In start order, and only up to the first call still running: an answer never overtakes the
  // one before it.
  while (!calls_.empty() && calls_.front().ended->load()) {
    // Moved out and erased before its follow-up runs, so a follow-up that starts new calls only
    // appends to calls_.
    Call call = std::move(calls_.front());
    calls_.erase(calls_.begin());
    // The thread has already set ended, so this join waits at most for its last steps.
    call.thread.join();
    if (call.then) call.then();
  }
}

void BackgroundCalls::cancel() {
  std::vector<Call> calls;
  // calls_ is empty before any join, so busy() is false from here on.
  calls.swap(calls_);
  for (auto& call : calls) {
    // Follow-ups are dropped here and never run.
    call.then = nullptr;
    if (call.thread.joinable()) call.thread.join();
  }
}

}  // namespace core
