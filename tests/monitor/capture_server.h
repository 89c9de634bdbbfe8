#pragma once
// A one-request HTTPS server on loopback that keeps the request exactly as it arrived (head and
// body bytes) and answers with a reply the test chose, so a client's bytes can be compared with
// what they must be. Uses a certificate the client trusts (the reference service's).
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace monitortest {

class CaptureServer {
public:
  // `reply` is written as it is after the whole request was read; `closeAfter` bytes of it only
  // when given (the connection then closes early).
  CaptureServer(const std::string& certFile, const std::string& keyFile, std::string reply,
                std::size_t closeAfter = std::string::npos)
      : reply_(std::move(reply)),
        closeAfter_(closeAfter),
        tls_(boost::asio::ssl::context::tls_server),
        acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    tls_.use_certificate_chain_file(certFile);
    tls_.use_private_key_file(keyFile, boost::asio::ssl::context::pem);
    thread_ = std::thread([this] { serve(); });
  }
  ~CaptureServer() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

  // The request once it has been read whole (up to 10 s).
  std::string request() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done_; });
    return request_;
  }

private:
  void serve() {
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket, ec);
    if (ec) return finish({});
    timeval tv{10, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> stream(socket, tls_);
    stream.handshake(boost::asio::ssl::stream_base::server, ec);
    if (ec) return finish({});
    std::string data;
    char buffer[16384];
    std::size_t need = std::string::npos;
    while (need == std::string::npos || data.size() < need) {
      const std::size_t n = stream.read_some(boost::asio::buffer(buffer), ec);
      if (ec || n == 0) break;
      data.append(buffer, n);
      const auto headEnd = data.find("\r\n\r\n");
      if (need == std::string::npos && headEnd != std::string::npos) {
        const auto at = data.find("Content-Length: ");
        const std::size_t length = at == std::string::npos || at > headEnd ? 0 : std::stoul(data.substr(at + 16));
        need = headEnd + 4 + length;
      }
    }
    finish(data);
    const std::string out = reply_.substr(0, closeAfter_);
    boost::asio::write(stream, boost::asio::buffer(out), ec);
    if (closeAfter_ != std::string::npos) {
      socket.close(ec);
      return;
    }
    stream.shutdown(ec);
  }
  void finish(std::string data) {
    std::lock_guard lock(mutex_);
    request_ = std::move(data);
    done_ = true;
    cv_.notify_all();
  }

  std::string reply_;
  std::size_t closeAfter_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string request_;
  bool done_ = false;
};

}  // namespace monitortest
