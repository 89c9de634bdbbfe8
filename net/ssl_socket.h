#pragma once
// TLS over TCP. The server's chain is verified against the system trust store plus the CA file
// named in the settings, and its certificate must match the host name (or IP address) asked for;
// anything else is refused during the handshake.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "net/socket_base.h"

class SSLSocket : public SocketBase {
public:
  // How long destruction waits for a close that is under way on another thread.
  static constexpr int kCloseWaitMs = 2000;

  SSLSocket(int id, SocketEvent* event, std::shared_ptr<boost::asio::io_context> io);
  ~SSLSocket() override;

  int connect(const std::string& host, const std::string& port) override;
  // The peer-verification callback: called for each certificate of the server's chain.
  bool verifyCertificate(bool preverified, boost::asio::ssl::verify_context& context);

protected:
  boost::asio::ip::tcp::socket& tcpSocket() override { return stream_.next_layer(); }
  void asyncRead(std::uint8_t* buffer, std::size_t size, Completion done) override;
  void asyncWrite(const std::uint8_t* data, std::size_t size, Completion done) override;

private:
  void onTcpConnected(const boost::system::error_code& ec);

  boost::asio::ssl::context context_;
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
  std::string host_;
};
