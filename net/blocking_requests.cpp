#include "net/blocking_requests.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace net {
namespace {

// One lock for the flag and the open sockets: a socket is shut down only while it is still
// registered, so a descriptor number the system already reused is never touched.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  bool cancelled = false;
  std::set<int> sockets;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void cancelBlockingRequests() {
  auto& r = registry();
  {
    std::lock_guard lock(r.mutex);
    r.cancelled = true;
    for (int fd : r.sockets) ::shutdown(fd, SHUT_RDWR);
  }
  r.changed.notify_all();
}

void allowBlockingRequests() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.cancelled = false;
}

bool blockingRequestsCancelled() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.cancelled;
}

namespace blocking {

int openSocket(int family, int type, int protocol) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.cancelled) return -1;
  const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd >= 0) r.sockets.insert(fd);
  return fd;
}

void closeSocket(int fd) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sockets.erase(fd);
  ::close(fd);
}

bool pause(std::chrono::milliseconds time) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  return !r.changed.wait_for(lock, time, [&] { return r.cancelled; });
}

}  // namespace blocking
}  // namespace net
