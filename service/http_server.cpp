/*
 * A blocking HTTP/1.1 server on raw sockets, using Boost.Beast for parsing and an optional TLS
 * layer. start binds, listens and launches acceptLoop, which gives each accepted connection its
 * own detached thread running serve and then serveStream. serveStream reads requests one at a
 * time, builds an HttpRequest and calls the handler with a StreamExchange, through which the
 * handler sends, writes raw bytes, pauses or closes. mutex_ guards openConnections_, waiting_ and
 * runningThreads_. changed_ wakes pausing exchanges and stop, which shuts every open socket down
 * and waits until all connection threads have finished.
 */
#include "service/http_server.h"

#include <cstdlib>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// serveStream stores header names lower-cased, so callers must pass a lower-case name.
std::string HttpRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

HttpResponse HttpResponse::text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/plain; charset=utf-8";
  r.body = std::move(body);
  return r;
}

// Only status and body are set; contentType keeps the HttpResponse default.
HttpResponse HttpResponse::json(std::string body, int status) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

namespace {

// Formats the peer as "host:port" (IPv6 without brackets); for any other family it gives ":0".
std::string peerText(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = {};
  unsigned port = 0;
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

class ExchangeBase : public HttpExchange {
public:
  ExchangeBase(HttpServer& server, int fd) : server_(server), fd_(fd) {}

  // Waits on the server's condition variable rather than sleeping, so stop cuts the pause short;
  // the result is false when the server is stopping.
  bool pause(double seconds) override {
    std::unique_lock lock(server_.mutex_);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    server_.changed_.wait_until(lock, until, [&] { return server_.stopping_.load(); });
    return !server_.stopping_.load();
  }

  void closeGracefully() override {
    // closed_ makes both kinds of close happen once and makes later sends and raw writes fail at
    // once.
    if (closed_) return;
    ::shutdown(fd_, SHUT_WR);
    closed_ = true;
  }

  void closeAbruptly() override {
    if (closed_) return;
    linger lg{1, 0};  // close with RST: the peer sees a reset, not an orderly end
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::shutdown(fd_, SHUT_RDWR);
    closed_ = true;
  }

  bool closed() const { return closed_; }
  // keepAlive is set from the request and read after the handler to decide whether another request
  // is read; handlers may clear it.
  bool keepAlive = true;
  // Once raw bytes have gone out, the response framing is unknown, so serveStream neither adds an
  // error response nor reads another request.
  bool wroteRaw = false;

protected:
  HttpServer& server_;
  int fd_;
  bool closed_ = false;
};

template <class Stream>
class StreamExchange : public ExchangeBase {
public:
  StreamExchange(HttpServer& server, int fd, Stream& stream, unsigned version)
      : ExchangeBase(server, fd), stream_(stream), version_(version) {}

  bool send(const HttpResponse& response) override {
    if (closed_) return false;
    // The response uses the request's HTTP version.
    http::response<http::string_body> res{static_cast<http::status>(response.status), version_};
    res.set(http::field::server, "zemyo-service");
    res.set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : response.headers) res.set(name, value);
    res.body() = response.body;
    res.keep_alive(keepAlive);
    // prepare_payload sets Content-Length from the body, after keep_alive has set the Connection
    // header suitable for that version.
    res.prepare_payload();
    beast::error_code ec;
    http::write(stream_, res, ec);
    if (ec) {
      // A failed write marks the exchange closed, so later calls return false without touching the
      // stream.
      closed_ = true;
      return false;
    }
    return true;
  }

  bool writeRaw(std::string_view bytes) override {
    if (closed_) return false;
    wroteRaw = true;
    beast::error_code ec;
    asio::write(stream_, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) {
      closed_ = true;
      return false;
    }
    return true;
  }

private:
  Stream& stream_;
  unsigned version_;
};

HttpServer::HttpServer(Options options, HttpHandler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::string& error) {
  // Any colon in the bind address selects IPv6.
  const bool v6 = options_.bindAddress.find(':') != std::string::npos;
  listenFd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage addr{};
  socklen_t len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(options_.port);
    if (::inet_pton(AF_INET6, options_.bindAddress.c_str(), &a->sin6_addr) != 1) {
      error = "bad bind address " + options_.bindAddress;
      return false;
    }
    len = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_port = htons(options_.port);
    if (::inet_pton(AF_INET, options_.bindAddress.c_str(), &a->sin_addr) != 1) {
      error = "bad bind address " + options_.bindAddress;
      return false;
    }
    len = sizeof(sockaddr_in);
  }
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listenFd_, 64) != 0) {
    error = options_.name + " host cannot listen on " + options_.bindAddress + ":" +
            std::to_string(options_.port) + ": " + std::strerror(errno);
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t boundLen = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &boundLen);
  // Reading the address back gives the port the system chose when options_.port was 0.
  boundPort_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void HttpServer::stop() {
  // exchange lets only the first call proceed, so an explicit stop followed by the destructor is
  // harmless.
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
    // Shutting the sockets makes blocked reads and writes in connection threads return, so those
    // threads can finish.
    for (int fd : openConnections_) ::shutdown(fd, SHUT_RDWR);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  std::unique_lock lock(mutex_);
  // The connection threads are detached, so this count is the only way to wait for them; each
  // thread decrements it and notifies.
  changed_.wait(lock, [&] { return runningThreads_ == 0; });
}

void HttpServer::markWaiting(int fd, bool waiting) {
  std::lock_guard lock(mutex_);
  if (waiting)
    waiting_[fd] = std::chrono::steady_clock::now();
  else
    waiting_.erase(fd);
}

void HttpServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 100 ms timeout bounds how long stop waits for this loop and how often idle connections
    // are checked.
    int ready = ::poll(&p, 1, 100);
    {
      // Close the peers that kept a connection open without sending a request.
      std::lock_guard lock(mutex_);
      // A connection that has waited longer than idleSeconds is shut down; with idleSeconds 30,
      // one waiting since 31 seconds ago is closed on the next pass.
      const auto limit = std::chrono::steady_clock::now() - std::chrono::seconds(options_.idleSeconds);
      for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->second < limit) {
          ::shutdown(it->first, SHUT_RDWR);
          it = waiting_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (ready <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    // Checked under the lock, so no thread starts after stop has shut the open connections down.
    if (stopping_) {
      ::close(fd);
      break;
    }
    openConnections_.insert(fd);
    // A new connection counts as waiting from the moment it is accepted, so a peer that never
    // sends is timed out.
    waiting_[fd] = std::chrono::steady_clock::now();
    ++runningThreads_;
    // runningThreads_ is raised before the thread starts, so stop cannot miss a thread that is
    // just beginning.
    std::thread([this, fd] {
      serve(fd);
      std::lock_guard lock(mutex_);
      waiting_.erase(fd);
      --runningThreads_;
      changed_.notify_all();
    }).detach();
  }
}

void HttpServer::serve(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string peer = peerText(addr);
  asio::io_context io;
  try {
    tcp::socket socket(io);
    // The socket takes over the descriptor, so closing the socket closes fd.
    socket.assign(addr.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd);
    if (options_.tls) {
      asio::ssl::stream<tcp::socket> stream(std::move(socket), *options_.tls);
      beast::error_code ec;
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (!ec) serveStream(stream, fd, peer, true);
      // The descriptor leaves both shared sets before the socket is closed, so stop and the idle
      // sweep never shut down a reused descriptor number.
      markWaiting(fd, false);
      {
        std::lock_guard lock(mutex_);
        openConnections_.erase(fd);
      }
      beast::error_code ignored;
      stream.next_layer().close(ignored);
    } else {
      serveStream(socket, fd, peer, false);
      {
        std::lock_guard lock(mutex_);
        openConnections_.erase(fd);
      }
      beast::error_code ignored;
      socket.close(ignored);
    }
  } catch (const std::exception&) {
    std::lock_guard lock(mutex_);
    // After an exception the descriptor is closed here only if it is still registered.
    if (openConnections_.erase(fd)) ::close(fd);
  }
}

template <class Stream>
void HttpServer::serveStream(Stream& stream, int fd, const std::string& peer, bool tls) {
  beast::flat_buffer buffer;
  while (!stopping_) {
    http::request_parser<http::string_body> parser;
    // The head is capped at 64 KiB and the body at options_.bodyLimit; going over either ends the
    // read with an error.
    parser.header_limit(64 * 1024);
    parser.body_limit(options_.bodyLimit);
    beast::error_code ec;
    markWaiting(fd, true);
    http::read(stream, buffer, parser, ec);
    markWaiting(fd, false);
    if (ec == http::error::body_limit) {
      StreamExchange<Stream> exchange(*this, fd, stream, 11);
      exchange.keepAlive = false;
      exchange.send(HttpResponse::text(413, "request body too large\n"));
      // Read and drop what the client is still sending (up to a bound), so it gets to read the
      // answer instead of a reset in the middle of its upload.
      // A length over the limit is refused while the head is being finished, when the parser
      // cannot report it yet: take it from the field itself.
      std::uint64_t announced = 0;
      if (parser.is_header_done()) {
        announced = parser.content_length().value_or(0);
      } else {
        const auto field = parser.get()[http::field::content_length];
        announced = std::strtoull(std::string(field).c_str(), nullptr, 10);
      }
      // The drain stops after 256 MiB, so a client announcing 1 GiB has at most 256 MiB read and
      // dropped; waiting_ meanwhile lets the idle sweep cut a stalled sender.
      std::uint64_t left = std::min<std::uint64_t>(announced, 256ull << 20);
      char sink[16384];
      markWaiting(fd, true);
      while (left > 0) {
        beast::error_code readError;
        std::size_t n = stream.read_some(asio::buffer(sink, std::min<std::uint64_t>(sizeof sink, left)), readError);
        if (readError || n == 0) break;
        left -= std::min<std::uint64_t>(n, left);
      }
      markWaiting(fd, false);
      return;
    }
    // Only errors from Beast's HTTP category, other than end_of_stream, count as malformed
    // requests; socket and TLS errors end the connection silently.
    if (ec) {
      // Socket errors and a clean end: nothing more to answer.
      if (ec == http::error::end_of_stream || ec.category() != http::make_error_code(http::error::bad_target).category())
        return;
      // A malformed request: say so, then drop the connection (its framing cannot be trusted).
      StreamExchange<Stream> exchange(*this, fd, stream, 11);
      exchange.keepAlive = false;
      exchange.send(HttpResponse::text(400, "malformed request: " + ec.message() + "\n"));
      return;
    }
    auto& msg = parser.get();
    HttpRequest request;
    request.method = std::string(msg.method_string());
    request.target = std::string(msg.target());
    auto q = request.target.find('?');
    // The path stops before the '?' and the query starts after it; neither is decoded here.
    request.path = request.target.substr(0, q);
    if (q != std::string::npos) request.query = request.target.substr(q + 1);
    for (const auto& field : msg) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      // A header name that appears more than once keeps only its last value.
      request.headers[name] = std::string(field.value());
    }
    request.body = std::move(msg.body());
    request.peer = peer;
    request.tls = tls;

    StreamExchange<Stream> exchange(*this, fd, stream, msg.version());
    exchange.keepAlive = msg.keep_alive();
    try {
      handler_(request, exchange);
    } catch (const std::exception& e) {
      // A 500 is sent only while the response framing is still intact: no raw bytes written and
      // the connection still open.
      if (!exchange.wroteRaw && !exchange.closed()) {
        exchange.keepAlive = false;
        exchange.send(HttpResponse::text(500, std::string("internal error: ") + e.what() + "\n"));
      }
      return;
    }
    // The loop reads the next request only after a plain, keep-alive exchange on an open
    // connection.
    if (exchange.closed() || exchange.wroteRaw || !exchange.keepAlive) return;
  }
}

}  // namespace service
