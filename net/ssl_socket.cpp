/*
 * Provides the TLS socket. connect resolves the host, records it as the expected peer name, and
 * starts an asynchronous TCP connect. On success it starts the client handshake, and only a
 * finished handshake reports onConnected; any failure goes to takeErrorPath. Reads and writes go
 * through the TLS stream, so SocketBase's transfer logic sees decrypted bytes. The trust store and
 * verification mode are set once in the constructor. Destruction closes, then waits up to
 * kCloseWaitMs for closed_ before shutting the TCP socket itself.
 */
#include "net/ssl_socket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <thread>

#include "net/tls_trust.h"
#include "vexil/log.h"

namespace asio = boost::asio;
using boost::system::error_code;

SSLSocket::SSLSocket(int id, SocketEvent* event, std::shared_ptr<asio::io_context> io)
    : SocketBase(id, event, io), context_(asio::ssl::context::sslv23_client), stream_(*io, context_) {
  context_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_compression);
  net::configureClientTrust(context_.native_handle());
  stream_.set_verify_mode(asio::ssl::verify_peer);
  stream_.set_verify_callback(
      [this](bool preverified, asio::ssl::verify_context& ctx) { return verifyCertificate(preverified, ctx); });
}

SSLSocket::~SSLSocket() {
  close();
  // A close running on another thread finishes on its own; after two seconds the TCP socket is
  // closed here so the stream can be freed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
  // The loop polls every 10 ms. A connect that failed to resolve has already set closed_, so that
  // object leaves at once.
  while (!closed_) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::lock_guard lock(streamMutex_);
      error_code ignored;
      stream_.next_layer().close(ignored);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool SSLSocket::verifyCertificate(bool preverified, asio::ssl::verify_context& context) {
  X509_STORE_CTX* store = context.native_handle();
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  char subject[256] = {0};
  if (cert) X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
  if (!preverified) {
    const int err = X509_STORE_CTX_get_error(store);
    vexil::log("SSLSocket::verifyCertificate refused %s: %s (host %s)", subject,
               X509_verify_cert_error_string(err), host_.c_str());
  }
  // Returning preverified unchanged means a certificate OpenSSL rejected stays rejected and the
  // handshake fails; this callback only adds the log line.
  return preverified;
}

int SSLSocket::connect(const std::string& host, const std::string& port) {
  std::lock_guard lock(streamMutex_);
  // -1 while the TCP socket is still open: a second connect on a live object is refused.
  if (stream_.next_layer().is_open()) return -1;
  closing_ = false;
  closed_ = false;
  readEnded_ = false;
  asio::ip::tcp::resolver::results_type endpoints;
  if (!resolve(host, port, endpoints)) {
    closing_ = true;
    closed_ = true;
    return -2;
  }
  host_ = host;
  // Set before the connect starts, so the name is in place when the handshake's chain verification
  // runs.
  net::setExpectedPeerName(stream_.native_handle(), host);
  asio::async_connect(stream_.next_layer(), endpoints,
                      [self = shared_from_this(), this](const error_code& ec, const asio::ip::tcp::endpoint&) {
                        onTcpConnected(ec);
                      });
  return 0;
}

void SSLSocket::onTcpConnected(const error_code& ec) {
  if (ec) {
    takeErrorPath(ec);
    return;
  }
  // The handshake is started under streamMutex_, the same lock that connect and the destructor
  // hold while touching stream_.
  std::lock_guard lock(streamMutex_);
  stream_.async_handshake(asio::ssl::stream_base::client, [self = shared_from_this(), this](const error_code& ec) {
    if (ec) {
      vexil::log("TCPSocket::connect failure-%s", ec.message().c_str());
      takeErrorPath(ec);
      return;
    }
    notify([&](SocketEvent& e) { e.onConnected(id_); });
  });
}

void SSLSocket::asyncRead(std::uint8_t* buffer, std::size_t size, Completion done) {
  asio::async_read(stream_, asio::buffer(buffer, size), std::move(done));
}

void SSLSocket::asyncWrite(const std::uint8_t* data, std::size_t size, Completion done) {
  asio::async_write(stream_, asio::buffer(data, size), std::move(done));
}
