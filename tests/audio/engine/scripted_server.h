#pragma once
// A content server on loopback whose answers are written out per connection, for faults the reference
// service does not make: a resume answered with 416, a partial answer that starts elsewhere or
// announces another length, more body than announced. Connection i gets answer i (the last one
// repeats); every request head is kept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ScriptedAnswer {
  std::string head;            // status line and headers, without the empty line
  std::string body;
  std::size_t sendBody = std::string::npos;  // body bytes sent before the connection goes
  bool reset = false;          // end with a reset instead of a normal close
  bool closeAtOnce = false;    // accept, read nothing, close
};

class ScriptedServer {
public:
  explicit ScriptedServer(std::vector<ScriptedAnswer> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path = "/song") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() {
    std::lock_guard l(mutex_);
    return requests_;
  }

  // "HTTP/1.1 200 OK" with the body's length, or a given one.
  static std::string okHead(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close";
  }
  static std::string partialHead(std::size_t first, std::size_t last, std::size_t total, std::size_t length) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(length) + "\r\nContent-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total) + "\r\nConnection: close";
  }

private:
  void run() {
    for (std::size_t n = 0;; ++n) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0 || stop_) {
        if (c >= 0) ::close(c);
        return;
      }
      const ScriptedAnswer& a = answers_[std::min(n, answers_.size() - 1)];
      if (a.closeAtOnce) {
        ::close(c);
        continue;
      }
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t r = ::recv(c, buf, sizeof buf, 0);
        if (r <= 0) break;
        request.append(buf, static_cast<std::size_t>(r));
      }
      {
        std::lock_guard l(mutex_);
        requests_.push_back(request);
      }
      std::string out = a.head + "\r\n\r\n" + a.body.substr(0, std::min(a.sendBody, a.body.size()));
      ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      if (a.reset) {
        linger hard{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      }
      ::close(c);
    }
  }

  std::vector<ScriptedAnswer> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace testsupport
