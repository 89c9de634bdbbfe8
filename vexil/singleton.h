#pragma once
// The process-wide instance pattern: created on first access, destroyed at process end.
namespace vexil {

template <typename T>
class singleton {
public:
  static T& instance() {
    static T object;  // thread-safe lazy construction (C++11 magic statics)
    return object;
  }
  singleton(const singleton&) = delete;
  singleton& operator=(const singleton&) = delete;

protected:
  singleton() = default;
};

}  // namespace vexil
