#include "platform/messages.h"

#include <future>
#include <unordered_map>

namespace platform {
namespace {

struct Window {
  MessageHandler* handler;
  MessageLoop* loop;
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<WindowHandle, Window> windows;
  WindowHandle next = 0x10;  // small handles look like window handles in logs
};

Registry& registry() {
  static Registry r;
  return r;
}

// Looks the window up at delivery time, so a message queued before the window went is dropped.
void deliver(WindowHandle hwnd, std::uint32_t msg, WPARAM w, LPARAM l, LRESULT* result) {
  MessageHandler* handler = nullptr;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hwnd);
    if (it == r.windows.end()) return;
    handler = it->second.handler;
  }
  LRESULT res = handler->handleMessage(msg, w, l);
  if (result) *result = res;
}

}  // namespace

MessageLoop::MessageLoop() : owner_(std::this_thread::get_id()) {}

MessageLoop::~MessageLoop() = default;

void MessageLoop::enqueue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake();
}

void MessageLoop::wake() { cv_.notify_one(); }

size_t MessageLoop::processPending() {
  size_t n = 0;
  for (;;) {
    std::function<void()> task;
    bool more = false;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return n;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      more = !tasks_.empty();
    }
    // A task may open a nested loop (a modal dialog) and return only when it closes: the messages
    // behind it get their own wake-up, so the nested loop delivers them meanwhile.
    if (more) wake();
    task();
    ++n;
  }
}

void MessageLoop::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
      if (quit_ && tasks_.empty()) {
        quit_ = false;
        return;
      }
    }
    processPending();
  }
}

bool MessageLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    processPending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!cv_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
      lock.unlock();
      processPending();
      return done();
    }
  }
}

void MessageLoop::quit() {
  // Notified under the lock: the loop's thread may return and destroy the loop as soon as it
  // sees quit_, which it cannot before this releases the lock.
  std::lock_guard lock(mutex_);
  quit_ = true;
  cv_.notify_one();
}

WindowHandle registerWindow(MessageHandler* handler, MessageLoop* loop) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  WindowHandle h;
  do {
    h = r.next++;
    if (r.next == 0) r.next = 0x10;
  } while (h == 0 || r.windows.count(h));
  r.windows[h] = Window{handler, loop};
  return h;
}

void unregisterWindow(WindowHandle hwnd) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.windows.erase(hwnd);
}

bool isWindow(WindowHandle hwnd) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.windows.count(hwnd) != 0;
}

bool postMessage(WindowHandle hwnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // Queued under the registry's lock: a loop's owner unregisters its windows before the loop goes,
  // so the loop cannot be destroyed between the look-up and the wake-up.
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(hwnd);
  if (it == r.windows.end()) return false;
  it->second.loop->enqueue([=] { deliver(hwnd, msg, wParam, lParam, nullptr); });
  return true;
}

LRESULT sendMessage(WindowHandle hwnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  MessageLoop* loop = nullptr;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hwnd);
    if (it == r.windows.end()) return 0;
    loop = it->second.loop;
  }
  LRESULT result = 0;
  if (loop->ownerThread() == std::this_thread::get_id()) {
    deliver(hwnd, msg, wParam, lParam, &result);
    return result;
  }
  // Only the task holds the promise: if the loop is destroyed without running it, the promise
  // breaks and the wait ends instead of hanging.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  {
    // As in postMessage: the window must still be there, and its loop with it, while queueing.
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(hwnd);
    if (it == r.windows.end() || it->second.loop != loop) return 0;
    loop->enqueue([hwnd, msg, wParam, lParam, &result, done = std::move(done)] {
      deliver(hwnd, msg, wParam, lParam, &result);
      done->set_value();
    });
  }
  future.wait();
  return result;
}

}  // namespace platform
