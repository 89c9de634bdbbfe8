/*
 * Implements HTTPSession's socket generations and its response reading. connect retires the older
 * socket, builds a new TCP or TLS socket under a new id, and every event handler drops events
 * whose id is not the current socketId_. onConnected resets the per-response state, and onSent
 * starts reading once all queued bytes are out. onReceived feeds bytes to the head reader until
 * the head is complete, then streams body bytes to the owner and asks for the next block.
 * sessionMutex_ guards the socket pointers and textMutex_ guards the texts other threads read.
 */
#include "net/http_session.h"

#include <cerrno>

#include "net/io_service_pool.h"
#include "net/ssl_socket.h"
#include "net/tcp_socket.h"
#include "vexil/log.h"

HTTPSession::HTTPSession(int sessionId, bool logging, IoSessionEvent* owner)
    : sessionId_(sessionId), owner_(owner), logging_(logging) {}

HTTPSession::~HTTPSession() {
  // The pointers are taken under the lock, so detach and close below run without holding
  // sessionMutex_.
  std::shared_ptr<SocketBase> current, previous;
  {
    std::lock_guard lock(sessionMutex_);
    connected_ = false;
    current = std::move(socket_);
    previous = std::move(previousSocket_);
  }
  // Detached first: no event may reach this object once it is gone.
  for (auto* s : {&current, &previous}) {
    if (!*s) continue;
    (*s)->detach();
    (*s)->close();
  }
}

int HTTPSession::connect(const std::string& host, const std::string& port, bool useTls, bool receiveAfterSend) {
  std::shared_ptr<SocketBase> retired;
  int result = 0;
  {
    std::lock_guard lock(sessionMutex_);
    connected_ = false;
    receiveAfterSend_ = receiveAfterSend;
    {
      std::lock_guard textLock(textMutex_);
      headerText_ = (useTls ? "https://" : "http://") + host + ":" + port + "\r\n";
    }
    // The socket replaced last time goes now; the current one stays alive until the next connect
    // so that completions still queued for it find it.
    retired = std::move(previousSocket_);
    previousSocket_ = std::move(socket_);
    // The new id is set before the socket exists, so completions of the older sockets fail their
    // id checks from now on.
    const int id = ++socketId_;
    auto io = IoServicePool::instance().ioService();
    // While the pool is stopped, socket_ stays null after the move above, so send and receive
    // return -1.
    if (!io) {
      vexil::log("HTTPSession::connect I/O service not running");
      result = -1;
    } else {
      if (useTls) {
        socket_ = std::make_shared<SSLSocket>(id, this, io);
      } else {
        socket_ = std::make_shared<TCPSocket>(id, this, io);
      }
      result = socket_->connect(host, port);
    }
  }
  // Closed after the lock is released, like the other close calls, since closing may report events
  // back into this session.
  if (retired) {
    retired->detach();
    retired->close();
  }
  return result;
}

int HTTPSession::send(const void* data, std::size_t length) {
  std::lock_guard lock(sessionMutex_);
  if (!connected_ || !socket_) return -1;
  // Counted before queuing, so a quick completion on a worker thread never finds the sent count
  // ahead of the queued count.
  bytesQueued_ += static_cast<std::int64_t>(length);
  return socket_->send(std::make_shared<Packet>(data, length));
}

int HTTPSession::receive() {
  std::lock_guard lock(sessionMutex_);
  if (!connected_ || !socket_) return -1;
  return socket_->receive(kReadBlock);
}

int HTTPSession::close() {
  std::shared_ptr<SocketBase> socket;
  {
    std::lock_guard lock(sessionMutex_);
    connected_ = false;
    socket = socket_;
  }
  // Closed outside the mutex: the close reports onDisconnected on this thread.
  if (socket) socket->close();
  return 0;
}

std::string HTTPSession::responseCode() const {
  std::lock_guard lock(textMutex_);
  return statusCode_;
}

std::string HTTPSession::headerText() const {
  std::lock_guard lock(textMutex_);
  return headerText_;
}

void HTTPSession::onIoError(int id, int errorCode, const std::string& message) {
  if (id != socketId_) return;
  owner_->onIoError(sessionId_, errorCode, message);
}

void HTTPSession::onConnected(int id) {
  if (id != socketId_) return;
  // Reset on every connect because each connection carries one response: requests send
  // "Connection: close".
  headerComplete_ = false;
  bytesQueued_ = 0;
  bytesSent_ = 0;
  contentLength_ = 0;
  bodyBytes_ = 0;
  {
    std::lock_guard lock(textMutex_);
    statusCode_.clear();
  }
  head_.reset(headerText());
  connected_ = true;
  owner_->onConnected(sessionId_);
}

void HTTPSession::onDisconnected(int id) {
  if (id != socketId_) return;
  connected_ = false;
  owner_->onDisconnected(sessionId_);
}

void HTTPSession::onSent(int id, std::size_t bytes) {
  if (id != socketId_) return;
  bytesSent_ += static_cast<std::int64_t>(bytes);
  owner_->onSent(sessionId_, bytes);
  // For example, sends of 100 and 50 bytes queue 150. Reading starts only when the completions add
  // up to 150, not after the first 100.
  if (bytesSent_ == bytesQueued_ && receiveAfterSend_) readNext(id);
}

void HTTPSession::readNext(int id) {
  std::lock_guard lock(sessionMutex_);
  // The socket that delivered may have been replaced meanwhile; the new one reads on its own.
  if (connected_ && socket_ && id == socketId_) socket_->receive(kReadBlock);
}

void HTTPSession::onReceived(int id, const std::uint8_t* data, std::size_t length) {
  if (id != socketId_) return;
  const std::uint8_t* body = data;
  std::size_t bodyLength = length;
  if (headerComplete_) {
    bodyBytes_ += static_cast<std::int64_t>(length);
    if (connected_) owner_->onReceived(sessionId_, data, length);
  } else {
    const std::size_t headBytes = parseHead(data, length);
    body = data + headBytes;
    // While the head is incomplete, every byte went to the head and none is body. For example, 300
    // bytes with a head ending at 120 forwards 180 bytes from data+120.
    bodyLength = headerComplete_ ? length - headBytes : 0;
    if (bodyLength > 0) {
      bodyBytes_ = static_cast<std::int64_t>(bodyLength);
      if (connected_) owner_->onReceived(sessionId_, body, bodyLength);
    }
  }
  // Applies only to responses without Content-Length, and each block is checked on its own against
  // the 1024-byte limit.
  if (contentLength_ == 0 && logging_ && bodyLength > 0 && bodyLength < kBodyLogLimit) {
    vexil::log("HTTPSession::onReceived HTTP Body = %s",
               std::string(reinterpret_cast<const char*>(body), bodyLength).c_str());
  }
  // A new block is requested after every delivery, so reading goes on until the server closes.
  if (connected_) readNext(id);
}

std::size_t HTTPSession::parseHead(const std::uint8_t* data, std::size_t length) {
  const std::size_t used = head_.feed(data, length);
  if (head_.state() == net::ResponseHead::State::Failed) {
    refuseResponse(head_.failure());
    // Reporting every byte as used keeps any of this block from being forwarded as body.
    return length;
  }
  {
    std::lock_guard lock(textMutex_);
    // Copied after every feed, even before the head completes, so other threads can see the status
    // once its line has arrived.
    headerText_ = head_.text();
    statusCode_ = head_.statusCode();
  }
  contentLength_ = head_.contentLength();
  if (head_.state() == net::ResponseHead::State::Complete) {
    headerComplete_ = true;
    owner_->onHeaderReceived(sessionId_);
    if (contentLength_ == 0 && logging_) {
      vexil::log("HTTPSession::onReceived HTTP header=[%s]", headerText().c_str());
    }
  }
  return used;
}

void HTTPSession::refuseResponse(const std::string& why) {
  vexil::log("HTTPSession::onReceived response refused: %s", why.c_str());
  // exchange reports the error only if the session was still connected, so it is reported at most
  // once per connection.
  const bool wasConnected = connected_.exchange(false);
  if (wasConnected) owner_->onIoError(sessionId_, EPROTO, why);
  std::shared_ptr<SocketBase> socket;
  {
    std::lock_guard lock(sessionMutex_);
    socket = socket_;
  }
  // The close reports onDisconnected to the owner.
  if (socket) socket->close();
}
