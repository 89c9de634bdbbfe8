#pragma once
// A server on 127.0.0.1 that answers the way a broken or hostile peer does, for the tests that
// check the player's bounds. Plain TCP or TLS. Every accepted connection reads the request head
// (and a Content-Length body), then plays the same scripted answer:
//   head             written at once;
//   fill, fillBytes  then `fill` written over and over until fillBytes bytes have gone (streams
//                    of any size without building them in memory);
//   trickle          then one byte of `fill` per period, for as long as the client stays;
//   hold             then the connection stays open, silent, until the client leaves;
//   silent           nothing at all is written (the server accepts and never answers).
// Nothing waits longer than the server lives: its destructor ends every connection at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct HostileAnswer {
  HostileAnswer(std::string head = {}, std::string fill = {}, std::uint64_t fillBytes = 0,
                std::chrono::milliseconds trickle = std::chrono::milliseconds(0), bool hold = false, bool silent = false)
      : head(std::move(head)), fill(std::move(fill)), fillBytes(fillBytes), trickle(trickle), hold(hold), silent(silent) {}
  std::string head;
  std::string fill;
  std::uint64_t fillBytes;
  std::chrono::milliseconds trickle;
  bool hold;
  bool silent;
};

class HostileServer {
public:
  // Plain TCP.
  explicit HostileServer(HostileAnswer answer) : HostileServer(std::move(answer), "", "") {}
  // TLS with the given PEM certificate chain and key.
  HostileServer(HostileAnswer answer, const std::string& certFile, const std::string& keyFile)
      : answer_(std::move(answer)) {
    // A client that goes away mid-write must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    if (!certFile.empty()) {
      tls_ = SSL_CTX_new(TLS_server_method());
      if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, certFile.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(tls_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("HostileServer: bad certificate or key");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("HostileServer: cannot listen");
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
  }

  ~HostileServer() {
    stopping_ = true;
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    ::close(listener_);
    if (tls_) SSL_CTX_free(tls_);
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  std::string port() const { return std::to_string(port_); }
  std::string url(const std::string& scheme, const std::string& path = "/") const {
    return scheme + "://127.0.0.1:" + port() + path;
  }
  int accepted() const { return accepted_; }
  // Body bytes written to all clients together.
  std::uint64_t bytesWritten() const { return written_; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

private:
  // One accepted connection; every wait polls with a short period so the server can end it.
  class Link {
  public:
    Link(int fd, SSL_CTX* tls, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {
      if (tls) {
        ssl_ = SSL_new(tls);
        SSL_set_fd(ssl_, fd_);
      }
    }
    ~Link() {
      if (ssl_) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
      }
      ::shutdown(fd_, SHUT_RDWR);
      ::close(fd_);
    }
    bool handshake() {
      if (!ssl_) return true;
      for (;;) {
        const int r = SSL_accept(ssl_);
        if (r == 1) return true;
        const int e = SSL_get_error(ssl_, r);
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || !wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT))
          return false;
      }
    }
    // Some bytes, or "" once the peer has gone or the server stops.
    std::string readSome() {
      char buf[16384];
      for (;;) {
        if (ssl_ && SSL_pending(ssl_) == 0 && !wait(POLLIN)) return {};
        if (!ssl_ && !wait(POLLIN)) return {};
        const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
        if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
        if (ssl_ && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_READ) continue;
        return {};
      }
    }
    bool write(const char* data, std::size_t size) {
      while (size > 0) {
        if (!wait(POLLOUT)) return false;
        const int n = ssl_ ? SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)))
                           : static_cast<int>(::send(fd_, data, size, MSG_NOSIGNAL));
        if (n <= 0) {
          if (ssl_ && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_WRITE) continue;
          return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
      }
      return true;
    }
    // Waits until the peer closes or the server stops.
    void holdUntilPeerLeaves() {
      while (!readSome().empty()) {
      }
    }

  private:
    // False once the server stops or the socket fails.
    bool wait(short events) {
      while (!stopping_) {
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, 20);
        if (r > 0) return (p.revents & (events | POLLHUP)) != 0 || (p.revents & POLLERR) == 0;
        if (r < 0 && errno != EINTR) return false;
      }
      return false;
    }

    int fd_;
    SSL* ssl_ = nullptr;
    const std::atomic<bool>& stopping_;
  };

  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      threads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    Link link(fd, tls_, stopping_);
    if (!link.handshake()) return;
    std::string request;
    std::size_t headEnd;
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
      const std::string more = link.readSome();
      if (more.empty()) return;
      request += more;
    }
    // A body announced by the request is read too, so closing never resets the client's send.
    std::size_t want = headEnd + 4;
    std::string lower = request.substr(0, headEnd);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
      want += std::strtoull(lower.c_str() + at + 17, nullptr, 10);
    while (request.size() < want) {
      const std::string more = link.readSome();
      if (more.empty()) break;
      request += more;
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (answer_.silent) {
      link.holdUntilPeerLeaves();
      return;
    }
    if (!link.write(answer_.head.data(), answer_.head.size())) return;
    if (!answer_.fill.empty()) {
      std::uint64_t left = answer_.fillBytes;
      while (left > 0 && !stopping_) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, answer_.fill.size()));
        if (!link.write(answer_.fill.data(), n)) return;
        written_ += n;
        left -= n;
      }
      if (answer_.trickle.count() > 0) {
        for (std::size_t i = 0; !stopping_; ++i) {
          if (!link.write(&answer_.fill[i % answer_.fill.size()], 1)) return;
          ++written_;
          std::this_thread::sleep_for(answer_.trickle);
        }
      }
    }
    if (answer_.hold) link.holdUntilPeerLeaves();
  }

  const HostileAnswer answer_;
  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<std::string> requests_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<std::uint64_t> written_{0};
};

}  // namespace testsupport
