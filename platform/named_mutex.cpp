/*
 * Holds a per-name exclusive flock on a file in the runtime folder. Construction makes one
 * non-blocking attempt, acquire() polls, release() unlocks, and closing the descriptor drops any
 * lock still held.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"
#include "vexil/log.h"
#include "vexil/xdg.h"

namespace platform {

NamedMutex::NamedMutex(const std::string& name, const std::string& folder) {
  std::string dir = folder.empty() ? Paths::current().runtimeDir : folder;
  vexil::xdg::makeDirs(dir, 0700);
  // A folder without a trailing slash gets one, so "/run/x" and "/run/x/" name the same file.
  const std::string file = dir + (dir.back() == '/' ? "" : "/") + name + ".lock";
  // O_CLOEXEC: child programs must not inherit the lock and keep it after the player ends.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    vexil::log("NamedMutex cannot open %s (%d)", file.c_str(), errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
  } else {
    // Only a lock held elsewhere sets alreadyExists_; any other flock error leaves both flags
    // false.
    alreadyExists_ = errno == EWOULDBLOCK;
  }
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);
}

void NamedMutex::release() {
  if (fd_ >= 0 && held_) ::flock(fd_, LOCK_UN);
  held_ = false;
}

bool NamedMutex::acquire(int timeoutMs) {
  if (fd_ < 0) return false;
  // Polls every 10 ms, so a timeoutMs of 0 means a single attempt.
  for (int waited = 0;; waited += 10) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      alreadyExists_ = false;
      return true;
    }
    if (errno != EWOULDBLOCK || waited >= timeoutMs) return false;
    ::usleep(10'000);
  }
}

}  // namespace platform
