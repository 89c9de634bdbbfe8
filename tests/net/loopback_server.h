#pragma once
// A small server on 127.0.0.1 for the network tests: plain TCP or TLS, one thread per accepted
// connection running the test's handler on blocking I/O.
#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// One accepted connection as the handler sees it.
class Connection {
public:
  Connection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls)
      : tcp_(std::move(socket)) {
    if (tls) {
      ssl_ = std::make_unique<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>>(tcp_, *tls);
      boost::system::error_code ec;
      ssl_->handshake(boost::asio::ssl::stream_base::server, ec);
      handshakeOk_ = !ec;
    }
  }

  bool handshakeOk() const { return handshakeOk_; }

  // Reads up to the end of the request head; "" when the peer closed first.
  std::string readHead() {
    while (buffered_.find("\r\n\r\n") == std::string::npos) {
      if (!fill()) return {};
    }
    const auto end = buffered_.find("\r\n\r\n") + 4;
    std::string head = buffered_.substr(0, end);
    buffered_.erase(0, end);
    return head;
  }
  // Reads exactly n bytes (fewer when the peer closed).
  std::string read(std::size_t n) {
    while (buffered_.size() < n) {
      if (!fill()) break;
    }
    std::string out = buffered_.substr(0, n);
    buffered_.erase(0, out.size());
    return out;
  }
  // Reads until the peer closes.
  std::string readAll() {
    while (fill()) {
    }
    std::string out;
    out.swap(buffered_);
    return out;
  }
  bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }
  bool write(const void* data, std::size_t size) {
    boost::system::error_code ec;
    if (ssl_) {
      boost::asio::write(*ssl_, boost::asio::buffer(data, size), ec);
    } else {
      boost::asio::write(tcp_, boost::asio::buffer(data, size), ec);
    }
    return !ec;
  }
  // Ends the connection the way a server ends a response: TLS close alert (without waiting for
  // the answer), then the TCP close.
  void close() {
    boost::system::error_code ec;
    if (ssl_) ssl_->shutdown(ec);  // returns when the client closes
    tcp_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    tcp_.close(ec);
  }

private:
  bool fill() {
    char chunk[16384];
    boost::system::error_code ec;
    std::size_t n = ssl_ ? ssl_->read_some(boost::asio::buffer(chunk), ec) : tcp_.read_some(boost::asio::buffer(chunk), ec);
    if (n > 0) buffered_.append(chunk, n);
    return !ec || n > 0;
  }

  boost::asio::ip::tcp::socket tcp_;
  std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> ssl_;
  bool handshakeOk_ = true;
  std::string buffered_;
};

class LoopbackServer {
public:
  using Handler = std::function<void(Connection&)>;

  // Plain TCP.
  explicit LoopbackServer(Handler handler) : LoopbackServer(std::move(handler), "", "") {}
  // TLS with the given certificate chain and key (PEM files).
  LoopbackServer(Handler handler, const std::string& certFile, const std::string& keyFile)
      : handler_(std::move(handler)),
        acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    if (!certFile.empty()) {
      tls_ = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
      tls_->use_certificate_chain_file(certFile);
      tls_->use_private_key_file(keyFile, boost::asio::ssl::context::pem);
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    boost::system::error_code ec;
    // Wakes the blocking accept.
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  std::string port() const { return std::to_string(acceptor_.local_endpoint().port()); }
  int accepted() const { return accepted_; }
  // The TLS context (null for plain TCP), e.g. to offer protocols by ALPN before a client comes.
  boost::asio::ssl::context* tls() const { return tls_.get(); }

private:
  void acceptLoop() {
    while (true) {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (stopping_) return;
      if (ec) continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      threads_.emplace_back([this, s = std::move(socket)]() mutable {
        Connection c(std::move(s), tls_.get());
        if (c.handshakeOk()) handler_(c);
        c.close();
      });
    }
  }

  Handler handler_;
  boost::asio::io_context io_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
};

// A port on 127.0.0.1 where nothing listens.
inline std::string closedPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  return std::to_string(a.local_endpoint().port());
}

}  // namespace nettest
