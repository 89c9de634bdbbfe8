/*
 * Implements the half that both socket kinds share: write queueing, reads, closing and guarded
 * event delivery. Each kind supplies its stream, connect and the raw asynchronous calls. Every
 * completion holds shared_from_this, and every failure goes through takeErrorPath to close.
 */
#include "net/socket_base.h"

#include "vexil/log.h"

namespace asio = boost::asio;
using boost::system::error_code;

SocketBase::SocketBase(int id, SocketEvent* event, std::shared_ptr<asio::io_context> io)
    : id_(id), io_(std::move(io)), event_(event) {}

SocketBase::~SocketBase() = default;

void SocketBase::detach() {
  std::unique_lock lock(eventMutex_);
  event_ = nullptr;
  // An event being delivered on this very thread (the receiver detaching from inside one of its
  // own events) cannot be waited for.
  const auto self = std::this_thread::get_id();
  eventDone_.wait(lock, [&] {
    for (auto id : delivering_)
      if (id != self) return false;
    return true;
  });
}

bool SocketBase::isOpen() {
  std::lock_guard lock(streamMutex_);
  return tcpSocket().is_open();
}

bool SocketBase::resolve(const std::string& host, const std::string& port,
                         asio::ip::tcp::resolver::results_type& out) {
  asio::ip::tcp::resolver resolver(*io_);
  error_code ec;
  out = resolver.resolve(host, port, asio::ip::tcp::resolver::address_configured, ec);
  // An empty answer is turned into host_not_found so the caller always sees a failure to log.
  if (!ec && out.empty()) ec = asio::error::host_not_found;
  if (ec) {
    vexil::log("TCPSocket::connect failure-%s", ec.message().c_str());
    return false;
  }
  return true;
}

void SocketBase::eventFailed(const char* what) {
  vexil::log("SocketBase::notify event failed, connection closed: %s", what);
}

void SocketBase::takeErrorPath(const error_code& ec) {
  // Once a close has begun, errors such as aborted pending operations come from that close and are
  // not reported.
  if (!closing_) {
    notify([&](SocketEvent& e) { e.onIoError(id_, ec.value(), ec.message()); });
  }
  close();
}

int SocketBase::close() {
  {
    std::lock_guard lock(streamMutex_);
    auto& tcp = tcpSocket();
    if (closing_ || !tcp.is_open()) return 0;
    // The exchange lets only one caller past, so onDisconnected is delivered once.
    if (closing_.exchange(true)) return 0;
    error_code ignored;
    tcp.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    error_code ec;
    tcp.close(ec);
    if (ec) {
      closed_ = true;
      return 0;
    }
  }
  notify([&](SocketEvent& e) { e.onDisconnected(id_); });
  closed_ = true;
  return 0;
}

int SocketBase::send(std::shared_ptr<Packet> packet) {
  std::lock_guard lock(writeMutex_);
  writeQueue_.push_back(packet);
  // Only a packet that lands on an empty queue starts a write; later packets wait for onWritten to
  // start them.
  if (writeQueue_.size() == 1) return write(std::move(packet));
  return 0;
}

int SocketBase::write(std::shared_ptr<Packet> packet) {
  std::lock_guard lock(streamMutex_);
  if (!tcpSocket().is_open()) return -1;
  const auto* bytes = packet->data.get();
  const auto size = packet->length;
  // The lambda holds the packet, and with it its bytes, until the write completes.
  asyncWrite(bytes, size, [self = shared_from_this(), packet = std::move(packet)](const error_code& ec,
                                                                                   std::size_t n) {
    self->onWritten(ec, n);
  });
  return 0;
}

void SocketBase::onWritten(const error_code& ec, std::size_t bytes) {
  if (ec) {
    takeErrorPath(ec);
    return;
  }
  notify([&](SocketEvent& e) { e.onSent(id_, bytes); });
  std::lock_guard lock(writeMutex_);
  // The front is the packet just written; it is removed before the next one starts.
  if (!writeQueue_.empty()) writeQueue_.pop_front();
  if (!writeQueue_.empty()) write(writeQueue_.front());
}

int SocketBase::receive(unsigned maxBytes) {
  std::lock_guard lock(streamMutex_);
  if (!tcpSocket().is_open() || readEnded_) return -1;
  if (readBufferSize_ < maxBytes) {
    readBuffer_.reset(new std::uint8_t[static_cast<std::size_t>(maxBytes) + 1]);
    readBufferSize_ = maxBytes;
  }
  asyncRead(readBuffer_.get(), maxBytes,
            [self = shared_from_this()](const error_code& ec, std::size_t n) { self->onRead(ec, n); });
  return 0;
}

void SocketBase::onRead(const error_code& ec, std::size_t bytes) {
  // Marked before the bytes are delivered, so a receive asked for inside onReceived returns -1.
  if (ec) readEnded_ = true;
  if (bytes > 0) {
    notify([&](SocketEvent& e) { e.onReceived(id_, readBuffer_.get(), bytes); });
  }
  // Bytes that came with an end or an error are delivered first; only then does the error path
  // report and close.
  if (ec) takeErrorPath(ec);
}
