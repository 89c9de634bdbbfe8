/*
 * Declares the plain TCP socket: SocketBase drives it through connect, tcpSocket, asyncRead and
 * asyncWrite, all served by the one asio TCP socket in stream_.
 */
#pragma once
// Plain TCP connection.
#include <boost/asio/ip/tcp.hpp>

#include "net/socket_base.h"

class TCPSocket : public SocketBase {
public:
  TCPSocket(int id, SocketEvent* event, std::shared_ptr<boost::asio::io_context> io);
  ~TCPSocket() override;

  int connect(const std::string& host, const std::string& port) override;

protected:
  boost::asio::ip::tcp::socket& tcpSocket() override { return stream_; }
  void asyncRead(std::uint8_t* buffer, std::size_t size, Completion done) override;
  void asyncWrite(const std::uint8_t* data, std::size_t size, Completion done) override;

private:
  boost::asio::ip::tcp::socket stream_;
};
