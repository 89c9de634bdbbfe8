/*
 * Lets other processes of the same user reach a window through a Unix-domain stream socket. A
 * WindowEndpoint binds a socket file named from the window's title. A background thread then
 * accepts one connection at a time and reads a fixed header plus an optional data block. If the
 * filter allows the message, the thread either posts it or delivers it as WM_COPYDATA, and it
 * writes back one 64-bit result. RemoteWindow opens a fresh connection for each message and sends
 * the same header. findWindow first checks that the socket file exists, belongs to this user and
 * answers. A stop pipe wakes the serving thread so the destructor can join it.
 */
#include "platform/window_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "vexil/log.h"
#include "vexil/xdg.h"

namespace platform {
namespace {

constexpr std::uint32_t kMagic = 0x5A4D5731;  // "ZMW1"
constexpr std::uint32_t kPost = 1;
constexpr std::uint32_t kCopyData = 2;
constexpr int kIoTimeoutMs = 5000;

// Sent as raw bytes by both ends, so sender and receiver must share this exact layout: four 32-bit
// fields then three 64-bit ones, 40 bytes with no padding. `length` counts the data bytes that
// follow; only WM_COPYDATA requests carry any.
struct Header {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t msg;
  std::uint32_t length;
  std::uint64_t wParam;
  std::int64_t lParam;
  std::uint64_t dwData;
};

// True only when poll reports one ready descriptor with a requested event before the timeout; a
// hang-up or error alone counts as not ready. The timeout applies to each wait, not to a whole
// transfer.
bool waitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, kIoTimeoutMs) == 1 && (p.revents & events);
}

bool readAll(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    if (!waitFor(fd, POLLIN)) return false;
    // A return of 0 means the peer closed before `n` bytes arrived, which fails the read just like
    // an error other than EINTR.
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const void* buf, size_t n) {
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    if (!waitFor(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE in
    // this process.
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool peerIsSameUser(int fd) {
  ucred cred {};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the credentials of the process at the other end; a failed query counts as a
  // different user.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The memset already zeroed sun_path, so rejecting paths that fill it leaves room for the
  // terminating zero byte.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

int connectTo(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string folderOrDefault(const std::string& folder) {
  // Trailing slashes are trimmed so the caller can append "/name"; a lone "/" is kept as it is.
  std::string dir = folder.empty() ? Paths::current().runtimeDir + "windows" : folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

std::string windowSocketPath(const std::string& title, const std::string& folder) {
  // Titles may hold any character: the file name is the title's bytes in hexadecimal.
  static const char* hex = "0123456789abcdef";
  std::string name;
  // Each byte becomes two lowercase hex digits, so the title "Ab" (bytes 0x41 0x62) maps to
  // "4162.sock" in the folder.
  for (unsigned char c : title) {
    name += hex[c >> 4];
    name += hex[c & 15];
  }
  return folderOrDefault(folder) + "/" + name + ".sock";
}

WindowEndpoint::WindowEndpoint(const std::string& title, WindowHandle hwnd, OutsideMessageFilter accepts,
                               const std::string& folder)
    : hwnd_(hwnd), accepts_(std::move(accepts)), path_(windowSocketPath(title, folder)) {
  // The folder is made with owner-only permissions before any probing or binding.
  vexil::xdg::makeDirs(folderOrDefault(folder), 0700);
  sockaddr_un addr;
  if (!fillAddress(path_, addr)) {
    vexil::log("WindowEndpoint path too long: %s", path_.c_str());
    return;
  }
  // A socket file left by a crashed process answers no connection: it is safe to replace.
  struct stat st {};
  // Every early return below leaves listenFd_ at -1, which is what valid() reports as false.
  if (::lstat(path_.c_str(), &st) == 0) {
    int probe = connectTo(path_);
    if (probe >= 0) {
      ::close(probe);
      vexil::log("WindowEndpoint %s is already served", path_.c_str());
      return;
    }
    ::unlink(path_.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The tightened umask makes bind create the socket file with no group or other permissions; the
  // old mask is restored at once.
  const mode_t old = ::umask(077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (rc != 0 || ::listen(fd, 8) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    vexil::log("WindowEndpoint cannot listen on %s (%d)", path_.c_str(), errno);
    ::close(fd);
    return;
  }
  ::chmod(path_.c_str(), 0600);
  listenFd_ = fd;
  // The thread is started only after listenFd_ and the stop pipe exist, because serve() reads
  // both.
  thread_ = std::thread([this] { serve(); });
}

// A failed constructor never started the thread and owns no descriptors, so there is nothing to
// stop or release.
WindowEndpoint::~WindowEndpoint() {
  if (listenFd_ < 0) return;
  char c = 0;
  (void)!::write(stopPipe_[1], &c, 1);
  thread_.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
  ::unlink(path_.c_str());
}

void WindowEndpoint::serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // No timeout: the thread sleeps until a client connects or the destructor writes to the stop
    // pipe.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stopping is checked before accepting, so a pending connection is not served once the
    // destructor asks the thread to end.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (peerIsSameUser(fd)) {
      // Connections are handled one after another on this thread; a stalled client holds it up for
      // at most the per-read timeout.
      handle(fd);
    } else {
      vexil::log("WindowEndpoint refused a connection from another user");
    }
    ::close(fd);
  }
}

void WindowEndpoint::handle(int fd) {
  Header h {};
  // The length limit is checked before allocating, so a header can never make this allocate more
  // than kMaxCopyData bytes.
  if (!readAll(fd, &h, sizeof h) || h.magic != kMagic || h.length > kMaxCopyData) return;
  std::vector<std::uint8_t> data(h.length);
  if (h.length && !readAll(fd, data.data(), data.size())) return;
  std::int64_t result = 0;
  // A WM_COPYDATA request is always filtered and delivered as WM_COPYDATA, whatever number its
  // header's msg field holds.
  const std::uint32_t msg = h.kind == kCopyData ? WM_COPYDATA : h.msg;
  if (!accepts_ || !accepts_(msg, h.kind == kCopyData ? static_cast<std::uintptr_t>(h.dwData) : 0)) {
    // A refused message still gets a reply, with result 0, so post() on the sending side reports
    // false rather than a failure.
    vexil::log("WindowEndpoint %s refused message 0x%x from another process", path_.c_str(), msg);
  } else if (h.kind == kPost) {
    result = postMessage(hwnd_, h.msg, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam)) ? 1 : 0;
  } else if (h.kind == kCopyData) {
    // cds points into `data`, which lives only until handle returns.
    CopyData cds{static_cast<std::uintptr_t>(h.dwData), h.length, data.data()};
    result = sendMessage(hwnd_, WM_COPYDATA, static_cast<WPARAM>(h.wParam), reinterpret_cast<LPARAM>(&cds));
  } else {
    // An allowed request of an unknown kind gets no reply, so the sender's read fails and transact
    // returns nullopt.
    return;
  }
  writeAll(fd, &result, sizeof result);
}

std::optional<LRESULT> RemoteWindow::transact(std::uint32_t kind, std::uint32_t msg, WPARAM w, LPARAM l,
                                              std::uintptr_t dwData, const std::vector<std::uint8_t>& data) const {
  // Oversized blocks are refused before connecting, since the endpoint would drop them anyway.
  if (data.size() > WindowEndpoint::kMaxCopyData) return std::nullopt;
  int fd = connectTo(path_);
  if (fd < 0) return std::nullopt;
  // The credential check runs in both directions: here the sender makes sure the listening process
  // belongs to this user too.
  if (!peerIsSameUser(fd)) {
    vexil::log("RemoteWindow %s is served by another user", path_.c_str());
    ::close(fd);
    return std::nullopt;
  }
  Header h{kMagic, kind, msg, static_cast<std::uint32_t>(data.size()), static_cast<std::uint64_t>(w),
           static_cast<std::int64_t>(l), static_cast<std::uint64_t>(dwData)};
  std::int64_t result = 0;
  // The data block is written only when there is one, and the 8-byte result is read after
  // everything has been sent.
  bool ok = writeAll(fd, &h, sizeof h) && (data.empty() || writeAll(fd, data.data(), data.size())) &&
            readAll(fd, &result, sizeof result);
  ::close(fd);
  if (!ok) return std::nullopt;
  return static_cast<LRESULT>(result);
}

bool RemoteWindow::post(std::uint32_t msg, WPARAM wParam, LPARAM lParam) const {
  // Only a nonzero reply counts: a refusal (0), a failed post and a transport failure all give
  // false.
  auto r = transact(kPost, msg, wParam, lParam, 0, {});
  return r && *r != 0;
}

std::optional<LRESULT> RemoteWindow::sendCopyData(std::uintptr_t dwData, const std::vector<std::uint8_t>& data) const {
  return transact(kCopyData, WM_COPYDATA, 0, 0, dwData, data);
}

std::optional<RemoteWindow> findWindow(const std::string& title, const std::string& folder) {
  std::string path = windowSocketPath(title, folder);
  struct stat st {};
  // The file must be a socket owned by this user before any connection is tried; lstat does not
  // follow a symlink in its place.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
  // This probe connection carries no header; the serving side reads end-of-file and drops it
  // without a reply.
  int fd = connectTo(path);
  if (fd < 0) return std::nullopt;
  const bool mine = peerIsSameUser(fd);
  ::close(fd);
  if (!mine) return std::nullopt;
  // Only the path is kept; each later post or sendCopyData opens its own connection.
  return RemoteWindow(path);
}

}  // namespace platform
