#pragma once
// One listening host of the service: plain HTTP or HTTPS on a loopback address, one thread per
// connection with blocking I/O. Blocking I/O keeps the fault injection of the content host
// simple (a stall is a sleep, a drop is a close at a byte count) and the service never has more
// than a handful of peers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace boost::asio::ssl {
class context;
}

namespace service {

struct HttpRequest {
  std::string method;
  std::string target;  // as received: path and query
  std::string path;    // target up to '?'
  std::string query;   // after '?', raw
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string peer;  // "address:port" of the client
  bool tls = false;

  std::string header(const std::string& lowerName) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpResponse text(int status, std::string body);
  static HttpResponse json(std::string body, int status = 200);
};

// What a handler uses to answer. Most handlers call send(); the content host writes the wire
// itself so it can stop, stall or cut a response at an exact byte.
class HttpExchange {
public:
  virtual ~HttpExchange() = default;
  virtual bool send(const HttpResponse& response) = 0;
  virtual bool writeRaw(std::string_view bytes) = 0;
  // After raw writing the connection is never reused: close it with or without a reset.
  virtual void closeGracefully() = 0;
  virtual void closeAbruptly() = 0;
  // Sleeps up to `seconds`; returns false early when the server is stopping.
  virtual bool pause(double seconds) = 0;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpExchange&)>;

class HttpServer {
public:
  struct Options {
    std::string name;  // for log lines: "api", "content", ...
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 0;  // 0: the system picks a free one
    boost::asio::ssl::context* tls = nullptr;  // null: plain HTTP
    std::size_t bodyLimit = 1 << 20;
    // A connection that has not delivered a whole request (or finished its TLS handshake) for
    // this long is closed, so idle or half-open peers never hold a thread for ever.
    int idleSeconds = 60;
  };

  HttpServer(Options options, HttpHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts accepting. On failure returns false with a reason in `error`.
  bool start(std::string& error);
  void stop();
  std::uint16_t port() const { return boundPort_; }
  const std::string& name() const { return options_.name; }

private:
  struct Impl;
  void acceptLoop();
  void serve(int fd);
  template <class Stream>
  void serveStream(Stream& stream, int fd, const std::string& peer, bool tls);

  Options options_;
  HttpHandler handler_;
  std::uint16_t boundPort_ = 0;
  int listenFd_ = -1;
  std::thread acceptThread_;
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> openConnections_;
  // Connections waiting for a request, with the time they started waiting.
  std::map<int, std::chrono::steady_clock::time_point> waiting_;
  void markWaiting(int fd, bool waiting);
  std::size_t runningThreads_ = 0;

  friend class ExchangeBase;
};

}  // namespace service
