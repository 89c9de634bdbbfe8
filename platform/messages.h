#pragma once
// The message core: windows are addressed by small numeric handles; any thread may post a message
// to a window, which is delivered on the thread that owns the window's loop. A send runs the
// handler on the owner's thread and waits for its result. The player's GUI plugs its own loop in
// (messages are then delivered by the toolkit's event loop); headless programs and tests use the
// plain loop below.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

using WindowHandle = std::uint32_t;  // 0 is never a window
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A message that crosses processes carries a block of bytes; the handler gets a pointer to this
// record as lParam, valid only while it runs.
inline constexpr std::uint32_t WM_COPYDATA = 0x004A;
struct CopyData {
  std::uintptr_t dwData;
  std::uint32_t cbData;
  const void* lpData;
};

class MessageHandler {
public:
  virtual ~MessageHandler() = default;
  virtual LRESULT handleMessage(std::uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
};

// A queue of messages owned by one thread. The base class is a plain blocking loop; a GUI
// subclass overrides wake() to have its own event loop call processPending().
class MessageLoop {
public:
  MessageLoop();
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  std::thread::id ownerThread() const { return owner_; }

  // Delivers every queued message; returns how many. Call on the owner thread.
  size_t processPending();
  // Runs until quit() (plain loop).
  void run();
  // Runs until `done` returns true or the time is up; true when done.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void quit();

  // Internal: queue a task for the owner thread.
  void enqueue(std::function<void()> task);

protected:
  // Called (from any thread) after a task was queued. The plain loop wakes its waiting thread.
  virtual void wake();

private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
};

// Registers a window: messages to the returned handle go to `handler` on `loop`'s thread. The loop
// outlives the registration: its windows are unregistered before it is destroyed.
WindowHandle registerWindow(MessageHandler* handler, MessageLoop* loop);
// After this returns, no message reaches the handler any more (queued ones are dropped).
// Call on the owner thread.
void unregisterWindow(WindowHandle hwnd);
bool isWindow(WindowHandle hwnd);

// Queues the message; false when the handle names no window.
bool postMessage(WindowHandle hwnd, std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Runs the handler on the owner thread and returns its result (0 when the window is gone).
// The calling thread waits; it must not be the owner of a loop that the target is waiting on.
LRESULT sendMessage(WindowHandle hwnd, std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

}  // namespace platform
