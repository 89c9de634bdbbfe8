#pragma once
// The receiver of every event of a socket. All calls are made on an I/O worker thread, except
// onDisconnected, which comes on the thread that closed the socket. A read and a write completion
// of one socket may be delivered at the same time on the two workers.
#include <cstddef>
#include <cstdint>
#include <string>

class SocketEvent {
public:
  virtual ~SocketEvent() = default;
  // An asynchronous step failed, including the peer's orderly close seen by a read.
  virtual void onIoError(int id, int errorCode, const std::string& message) = 0;
  // TCP connected, or for TLS the handshake finished.
  virtual void onConnected(int id) = 0;
  // close() has closed the socket.
  virtual void onDisconnected(int id) = 0;
  // One packet has been written completely.
  virtual void onSent(int id, std::size_t bytes) = 0;
  // A read completed with length > 0 bytes; `data` is valid only during the call.
  virtual void onReceived(int id, const std::uint8_t* data, std::size_t length) = 0;
};
