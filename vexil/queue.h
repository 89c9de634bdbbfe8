#pragma once
// A FIFO with its own mutex and an event that is set whenever an item is added or removed,
// so a producer can wait for room and a consumer for data without polling.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vexil {

template <typename T>
class queue {
public:
  void push(T item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
      changed_ = true;
    }
    cv_.notify_all();
  }

  // False when empty.
  bool pop(T& out) {
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) return false;
      out = std::move(items_.front());
      items_.pop_front();
      changed_ = true;
    }
    cv_.notify_all();
    return true;
  }

  void clear() {
    {
      std::lock_guard lock(mutex_);
      items_.clear();
      changed_ = true;
    }
    cv_.notify_all();
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  // Waits until the queue changed since the last wait (push, pop or clear), or the timeout.
  // Returns true when it changed.
  template <typename Rep, typename Period>
  bool waitChanged(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    bool changed = cv_.wait_for(lock, timeout, [this] { return changed_; });
    changed_ = false;
    return changed;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<T> items_;
  bool changed_ = false;
};

}  // namespace vexil
