#pragma once
// A minimal HTTP/1.1 client over one socket. The owner writes the request bytes itself (see
// net/request_head.h); the session splits the response into head and body, reads the status code
// and Content-Length, and streams the body to the owner as it arrives. Requests carry
// "Connection: close": a response ends when the server closes.
//
// The head is bounded (see net/response_limits.h): a head line or head past its cap, or a
// Content-Length above the content ceiling, is logged, reported to the owner as an I/O error
// (EPROTO) and the connection is closed.
//
// Every connect makes a new socket generation; events of replaced sockets are ignored, so an
// owner may reconnect at any time, also from inside one of its events.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/io_session_event.h"
#include "net/response_head.h"
#include "net/socket_base.h"

class HTTPSession : public SocketEvent {
public:
  static constexpr unsigned kReadBlock = 65536;
  // Short bodies of responses without Content-Length are logged when logging is on.
  static constexpr std::size_t kBodyLogLimit = 1024;

  HTTPSession(int sessionId, bool logging, IoSessionEvent* owner);
  ~HTTPSession() override;
  HTTPSession(const HTTPSession&) = delete;
  HTTPSession& operator=(const HTTPSession&) = delete;

  // Returns the socket's connect result: 0, -1 (already open, or the I/O service is not
  // running) or -2 (name does not resolve).
  int connect(const std::string& host, const std::string& port, bool useTls, bool receiveAfterSend);
  // Copies the bytes into one packet and queues it. -1 while not connected.
  int send(const void* data, std::size_t length);
  // Asks for the next block of up to 65,536 bytes. -1 while not connected.
  int receive();
  int close();

  std::string responseCode() const;
  // The head as received: scheme + host + ":" + port, then every header line, CR LF each.
  std::string headerText() const;

  // Content-Length of the current response, 0 when absent. Read by owners in their events.
  std::int64_t contentLength_ = 0;

  // SocketEvent
  void onIoError(int id, int errorCode, const std::string& message) override;
  void onConnected(int id) override;
  void onDisconnected(int id) override;
  void onSent(int id, std::size_t bytes) override;
  void onReceived(int id, const std::uint8_t* data, std::size_t length) override;

private:
  // Feeds head bytes to the head reader; returns how many bytes belonged to the head.
  std::size_t parseHead(const std::uint8_t* data, std::size_t length);
  // A head past its bounds: one log line, the owner's error event, the connection closed.
  void refuseResponse(const std::string& why);
  void readNext(int id);

  const int sessionId_;
  IoSessionEvent* const owner_;
  const bool logging_;

  mutable std::mutex sessionMutex_;  // guards the socket pointers
  std::atomic<int> socketId_{0};
  std::shared_ptr<SocketBase> socket_;
  std::shared_ptr<SocketBase> previousSocket_;

  std::atomic<bool> connected_{false};
  std::atomic<bool> receiveAfterSend_{false};
  std::atomic<std::int64_t> bytesQueued_{0};
  std::atomic<std::int64_t> bytesSent_{0};

  // Response parsing state: touched only by the read completions of the current socket, which
  // come one after another.
  bool headerComplete_ = false;
  std::int64_t bodyBytes_ = 0;
  net::ResponseHead head_;
  mutable std::mutex textMutex_;  // status code and head text are read by other threads
  std::string statusCode_;
  std::string headerText_;
};
