/*
 * Provides the plain TCP socket. connect resolves the host and starts an asynchronous connect
 * whose handler reports onConnected or hands the error to takeErrorPath. Reads and writes go
 * straight to the TCP socket through asio's composed operations, which complete only when the
 * whole buffer is transferred or an error occurs.
 */
#include "net/tcp_socket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "vexil/log.h"

namespace asio = boost::asio;
using boost::system::error_code;

TCPSocket::TCPSocket(int id, SocketEvent* event, std::shared_ptr<asio::io_context> io)
    : SocketBase(id, event, io), stream_(*io) {}

TCPSocket::~TCPSocket() { close(); }

int TCPSocket::connect(const std::string& host, const std::string& port) {
  std::lock_guard lock(streamMutex_);
  // Returns -1 when a connection is already open, -2 below when resolving fails, and 0 once the
  // connect is started; the outcome arrives later through the handler.
  if (stream_.is_open()) return -1;
  closing_ = false;
  closed_ = false;
  readEnded_ = false;
  asio::ip::tcp::resolver::results_type endpoints;
  if (!resolve(host, port, endpoints)) {
    // Never connected: nothing to close and nothing to wait for.
    closing_ = true;
    closed_ = true;
    return -2;
  }
  asio::async_connect(stream_, endpoints,
                      [self = shared_from_this(), this](const error_code& ec, const asio::ip::tcp::endpoint&) {
                        if (ec) {
                          vexil::log("TCPSocket::connect failure1-%s", ec.message().c_str());
                          takeErrorPath(ec);
                          return;
                        }
                        notify([&](SocketEvent& e) { e.onConnected(id_); });
                      });
  return 0;
}

void TCPSocket::asyncRead(std::uint8_t* buffer, std::size_t size, Completion done) {
  asio::async_read(stream_, asio::buffer(buffer, size), std::move(done));
}

void TCPSocket::asyncWrite(const std::uint8_t* data, std::size_t size, Completion done) {
  asio::async_write(stream_, asio::buffer(data, size), std::move(done));
}
