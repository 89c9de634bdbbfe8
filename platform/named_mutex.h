#pragma once
// A lock that names one program instance per user: an advisory lock on a file in the user's
// runtime folder. The kernel drops it when the process ends, so a crashed instance never leaves
// a stale lock behind.
#include <string>

namespace platform {

class NamedMutex {
public:
  // Creates the lock file if needed and tries to take the lock.
  explicit NamedMutex(const std::string& name, const std::string& folder = {});
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when another process holds the lock (another instance runs).
  bool alreadyExists() const { return alreadyExists_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the lock up while keeping the file open; the instance that still runs keeps its own.
  void release();
  // Waits up to `timeoutMs` for the lock (after release(), or while another instance ends).
  bool acquire(int timeoutMs = 2000);

private:
  int fd_ = -1;
  bool alreadyExists_ = false;
  bool held_ = false;
};

}  // namespace platform
