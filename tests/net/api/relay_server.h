/*
 * Runs a TLS server on a loopback port that sits between the code under test and the service, with
 * one accept thread and one thread per connection. Each connection reads a single request head and
 * its Content-Length body, records it in seen_, and passes it to the test's rule. The rule's reply
 * says whether to cut the connection, answer with its own status and body, or post the body to the
 * real service at the same path and return that answer. seen_ and threads_ are shared by those
 * threads under mutex_. The destructor wakes the accept thread and joins every thread, so a test's
 * relay lives exactly as long as its scope.
 */
#pragma once
// An HTTPS stand-in in front of the reference service for the cases the service itself never
// shows: a request that is slow or dropped, an answer of another shape. Each request is handed to
// the test's rule, which forwards it to the service, answers it itself, or drops the connection.
// Uses the service's own certificate, so the player trusts it exactly as it trusts the service.
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"

namespace flowtest {

// path is the target taken from the request line; body is the bytes after the head, read up to
// Content-Length when the client sends one.
struct RelayRequest {
  std::string path;
  std::string body;
};

// The default reply forwards with no delay. delayMs is slept before any action, Drop included.
// status and body are sent as given only for Answer, since Forward overwrites both with the
// service's result.
struct RelayReply {
  enum Action { Forward, Answer, Drop } action = Forward;
  int status = 200;
  std::string body;
  int delayMs = 0;
};

class RelayServer {
public:
  using Rule = std::function<RelayReply(const RelayRequest&)>;

  // Binding to port 0 on loopback lets the system choose a free port, which host() reports. The
  // acceptor needs io_, and io_ is declared before it, so it exists first. The certificate and key
  // are loaded before the accept thread starts, so the first connection already handshakes with
  // them.
  RelayServer(const std::string& certFile, const std::string& keyFile, std::string serviceHost, Rule rule)
      : serviceHost_(std::move(serviceHost)),
        rule_(std::move(rule)),
        tls_(boost::asio::ssl::context::tls_server),
        acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    tls_.use_certificate_chain_file(certFile);
    tls_.use_private_key_file(keyFile, boost::asio::ssl::context::pem);
    acceptThread_ = std::thread([this] { acceptLoop(); });
  }

  // accept() blocks, so the destructor connects to its own port to wake it; acceptLoop then sees
  // stopping_ and returns. Once the accept thread is joined no new connection threads can appear,
  // so the ones taken out under the lock are all that remain to join.
  ~RelayServer() {
    stopping_ = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

  // Every request in arrival order (attempts included).
  std::vector<RelayRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

private:
  using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

  // stopping_ is checked again after accept so the destructor's wake-up connection is thrown away.
  // A failed accept is simply retried. Each connection gets its own thread, so a slow or delayed
  // reply holds up only that connection; those threads are joined only in the destructor.
  void acceptLoop() {
    while (!stopping_) {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (stopping_) return;
      if (ec) continue;
      std::lock_guard lock(mutex_);
      threads_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  // A failed handshake, or a peer that closes before a whole head arrives, returns without
  // recording anything, so seen() lists only requests that were read in full.
  void serve(boost::asio::ip::tcp::socket socket) {
    Stream stream(std::move(socket), tls_);
    boost::system::error_code ec;
    stream.handshake(boost::asio::ssl::stream_base::server, ec);
    if (ec) return;
    std::string data;
    char chunk[8192];
    while (data.find("\r\n\r\n") == std::string::npos) {
      const std::size_t n = stream.read_some(boost::asio::buffer(chunk), ec);
      if (ec && n == 0) return;
      data.append(chunk, n);
    }
    const auto headEnd = data.find("\r\n\r\n") + 4;
    const std::string head = data.substr(0, headEnd);
    std::size_t length = 0;
    // Only these two spellings of the header are found; any other casing leaves length at 0, and
    // the body is then just what arrived with the head. If both spellings appear, the second one
    // wins.
    for (const char* name : {"Content-Length:", "content-length:"}) {
      const auto at = head.find(name);
      if (at != std::string::npos) length = std::stoul(head.substr(at + std::strlen(name)));
    }
    std::string body = data.substr(headEnd);
    // A peer that closes early leaves a short body, which is still recorded and passed to the
    // rule.
    while (body.size() < length) {
      const std::size_t n = stream.read_some(boost::asio::buffer(chunk), ec);
      if (ec && n == 0) break;
      body.append(chunk, n);
    }
    RelayRequest request;
    const auto space = head.find(' ');
    // The path is the text between the first two spaces, so "POST /a/b.json HTTP/1.1" gives
    // "/a/b.json".
    request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    request.body = body;
    {
      // The request is recorded before the rule runs, so attempts that are dropped still show in
      // seen().
      std::lock_guard lock(mutex_);
      seen_.push_back(request);
    }
    RelayReply reply = rule_(request);
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    if (reply.action == RelayReply::Drop) {
      // The socket is closed without a TLS shutdown or any answer, so the client sees its
      // connection cut.
      stream.lowest_layer().close(ec);
      return;
    }
    if (reply.action == RelayReply::Forward)
      reply.status = httpPost("https://" + serviceHost_ + request.path, request.body, reply.body);
    // Every answer is labelled JSON, carries the exact body length and Connection: close, and uses
    // a fixed reason phrase whatever the status.
    const std::string answer = "HTTP/1.1 " + std::to_string(reply.status) +
                               " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    boost::asio::write(stream, boost::asio::buffer(answer), ec);
    stream.shutdown(ec);
  }

  std::string serviceHost_;
  Rule rule_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread acceptThread_;
  // mutable so that the const seen() can lock it; it guards threads_ and seen_.
  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<RelayRequest> seen_;
  // Written by the destructor and read by the accept thread, hence atomic.
  std::atomic<bool> stopping_{false};
};

}  // namespace flowtest
