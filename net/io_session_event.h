#pragma once
// The owner of an HTTPSession receives its events through this interface, on an I/O worker
// thread (onDisconnected also on the thread that called close). Calls must return quickly: two
// worker threads serve every connection of the process.
#include <cstddef>
#include <cstdint>
#include <string>

class IoSessionEvent {
public:
  virtual ~IoSessionEvent() = default;
  // The socket reported an error, including the server's close at the end of a response.
  virtual void onIoError(int sessionId, int errorCode, const std::string& message) = 0;
  // The connection (and TLS handshake) is up: the owner now sends its request.
  virtual void onConnected(int sessionId) = 0;
  // The response head is complete: responseCode() and contentLength_ are valid.
  virtual void onHeaderReceived(int sessionId) = 0;
  virtual void onDisconnected(int sessionId) = 0;
  // One block passed to send() has been written.
  virtual void onSent(int sessionId, std::size_t bytes) = 0;
  // Body bytes arrived; `data` is valid only during the call.
  virtual void onReceived(int sessionId, const std::uint8_t* data, std::size_t length) = 0;
};
