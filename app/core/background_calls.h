#pragma once
// Blocking calls (service requests) on threads of their own, each with a follow-up that runs on
// the main thread once its call has ended: the main thread never waits on the network, and what
// an answer changes (the store, the session, the page) is still changed only there.
//
// Threads: `run`, `deliver`, `cancel` and the destructor on the main thread only. A call's thread
// touches nothing but its own result slot and the `wake` function, which must be safe from any
// thread (it posts a message whose handler on the main thread calls `deliver`).
//
// Ending: `cancel` drops every follow-up not run yet and joins the threads. A call still in a
// request ends within milliseconds only once blocking requests are cut off
// (net::cancelBlockingRequests), so the owner cuts them off first: no wait is then longer than
// that.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace core {

class BackgroundCalls {
 public:
  explicit BackgroundCalls(std::function<void()> wake) : wake_(std::move(wake)) {}
  ~BackgroundCalls() { cancel(); }
  BackgroundCalls(const BackgroundCalls&) = delete;
  BackgroundCalls& operator=(const BackgroundCalls&) = delete;

  // `work` runs on a new thread; `then` gets its result on the main thread. An exception thrown
  // by `work` is logged and `then` gets a default-made result (for a request: a failure).
  template <class Result>
  void run(const char* name, std::function<Result()> work, std::function<void(Result&)> then) {
    auto slot = std::make_shared<Result>();
    start(
        name, [work = std::move(work), slot] { *slot = work(); },
        [then = std::move(then), slot] { then(*slot); });
  }

  // Main thread, when woken: the follow-ups of the calls that have ended, in the order the calls
  // were started. A follow-up may start new calls.
  void deliver();
  // Drops every follow-up and joins every thread (see Ending above).
  void cancel();
  // Calls started and not yet followed up.
  bool busy() const { return !calls_.empty(); }

 private:
  struct Call {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
    std::function<void()> then;
  };
  void start(const char* name, std::function<void()> work, std::function<void()> then);

  std::function<void()> wake_;
  std::vector<Call> calls_;  // main thread only
};

}  // namespace core
