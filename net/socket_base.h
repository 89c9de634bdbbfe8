#pragma once
// A client connection that moves bytes and reports every completion to one SocketEvent receiver.
// Two kinds: TCPSocket (plain) and SSLSocket (TLS). Sockets are always made with std::make_shared:
// every pending operation holds the socket, so a completion never finds it gone.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/packet.h"
#include "net/socket_event.h"

class SocketBase : public std::enable_shared_from_this<SocketBase> {
public:
  SocketBase(int id, SocketEvent* event, std::shared_ptr<boost::asio::io_context> io);
  virtual ~SocketBase();
  SocketBase(const SocketBase&) = delete;
  SocketBase& operator=(const SocketBase&) = delete;

  // host and port as text ("443"). -1 when already open, -2 when the name does not resolve,
  // else 0; the outcome arrives as onConnected or onIoError.
  virtual int connect(const std::string& host, const std::string& port) = 0;
  // Closes both directions; onDisconnected once. Later closes and errors are silent. Returns 0.
  virtual int close();
  // Queues a packet; packets go out whole, in order, one write in flight.
  virtual int send(std::shared_ptr<Packet> packet);
  // One read that completes at maxBytes or when the stream ends or fails. -1 when not open.
  virtual int receive(unsigned maxBytes);
  // Nothing to flush: every packet is written as soon as the one before it is done.
  virtual void flush() {}
  // Starts writing one packet; -1 when not open. Used by send and by the write completion.
  virtual int write(std::shared_ptr<Packet> packet);

  // Stops all later events to the receiver and waits until events being delivered on other
  // threads have returned, so the receiver may be destroyed afterwards.
  void detach();

  int id() const { return id_; }
  bool isOpen();

protected:
  // The stream's plain TCP layer, and the kind's asynchronous read and write on its stream.
  virtual boost::asio::ip::tcp::socket& tcpSocket() = 0;
  using Completion = std::function<void(const boost::system::error_code&, std::size_t)>;
  virtual void asyncRead(std::uint8_t* buffer, std::size_t size, Completion done) = 0;
  virtual void asyncWrite(const std::uint8_t* data, std::size_t size, Completion done) = 0;

  // Resolves synchronously; logs and returns false on failure.
  bool resolve(const std::string& host, const std::string& port,
               boost::asio::ip::tcp::resolver::results_type& out);
  // Reports the failure unless a close has begun, then closes.
  void takeErrorPath(const boost::system::error_code& ec);

  // Delivers one event to the receiver unless it has been detached.
  template <typename Fn>
  void notify(Fn&& fn) {
    SocketEvent* target = nullptr;
    {
      std::lock_guard lock(eventMutex_);
      target = event_;
      if (!target) return;
      delivering_.push_back(std::this_thread::get_id());
    }
    // An event that throws (an allocation failing on what a peer sent, a fault of the receiver)
    // fails this connection, never the worker thread and with it the process.
    bool failed = false;
    try {
      fn(*target);
    } catch (const std::exception& e) {
      failed = true;
      eventFailed(e.what());
    } catch (...) {
      failed = true;
      eventFailed("unknown exception");
    }
    {
      std::lock_guard lock(eventMutex_);
      for (auto it = delivering_.begin(); it != delivering_.end(); ++it) {
        if (*it == std::this_thread::get_id()) {
          delivering_.erase(it);
          break;
        }
      }
    }
    eventDone_.notify_all();
    if (failed) close();
  }
  // Logs an exception an event threw.
  void eventFailed(const char* what);

  const int id_;
  // First member, so the I/O service is released after the stream made on it.
  std::shared_ptr<boost::asio::io_context> io_;
  // Guards calls on the stream object made from our own code (open check, start, close).
  std::recursive_mutex streamMutex_;
  std::mutex writeMutex_;
  std::deque<std::shared_ptr<Packet>> writeQueue_;
  // True until connect: closing a socket that never connected does nothing.
  std::atomic<bool> closing_{true};
  std::atomic<bool> closed_{true};
  // The stream has ended or failed: a receive asked for while the last bytes are being delivered
  // would only report the same end again.
  std::atomic<bool> readEnded_{false};
  std::unique_ptr<std::uint8_t[]> readBuffer_;
  unsigned readBufferSize_ = 0;

private:
  void onWritten(const boost::system::error_code& ec, std::size_t bytes);
  void onRead(const boost::system::error_code& ec, std::size_t bytes);

  std::mutex eventMutex_;
  std::condition_variable eventDone_;
  SocketEvent* event_;
  std::vector<std::thread::id> delivering_;
};
