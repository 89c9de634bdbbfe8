/*
 * Wraps one shared library handle opened with dlopen, opened lazily on first use and closed with
 * dlclose in the destructor. Copying is deleted, so exactly one object owns each handle.
 */
#pragma once
// Loads a shared library by name when first asked and frees it when destroyed.
#include <dlfcn.h>

#include <string>

namespace vexil {

class DllInvoker {
public:
  DllInvoker() = default;
  explicit DllInvoker(std::string name) : name_(std::move(name)) {}
  ~DllInvoker() {
    if (handle_) ::dlclose(handle_);
  }
  DllInvoker(const DllInvoker&) = delete;
  DllInvoker& operator=(const DllInvoker&) = delete;

  bool load() {
    // Once a handle is open it is reused. With an empty name, or after a failed dlopen, the call
    // returns false and is retried on the next call.
    if (!handle_ && !name_.empty()) handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
  }
  bool load(const std::string& name) {
    name_ = name;
    return load();
  }
  bool loaded() const { return handle_ != nullptr; }

  template <typename Fn>
  Fn function(const char* symbol) {
    // A function pointer is null when either the library or the symbol cannot be found.
    if (!load()) return nullptr;
    return reinterpret_cast<Fn>(::dlsym(handle_, symbol));
  }

private:
  std::string name_;
  void* handle_ = nullptr;
};

}  // namespace vexil
