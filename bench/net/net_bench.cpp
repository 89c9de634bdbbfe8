// Streaming throughput of HTTPSession against curl: both fetch the same 1 GiB body from one
// loopback server in the same run, and the ratio of their rates is printed (1.0 = as fast as
// curl, higher is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "net/http_session.h"
#include "net/io_service_pool.h"
#include "net/request_head.h"

namespace {

constexpr std::uint64_t kBodySize = 1ull << 30;
constexpr int kRounds = 2;

// Serves kBodySize bytes to every GET, from one buffer in memory, one connection at a time.
class BodyServer {
public:
  BodyServer()
      : acceptor_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)),
        thread_([this] { run(); }) {}
  ~BodyServer() {
    stopping_ = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string port() const { return std::to_string(acceptor_.local_endpoint().port()); }

private:
  void run() {
    const std::string chunk(1 << 20, 'm');
    while (true) {
      boost::asio::ip::tcp::socket s(io_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      if (stopping_) return;
      if (ec) continue;
      boost::asio::streambuf head;
      boost::asio::read_until(s, head, "\r\n\r\n", ec);
      if (ec) continue;
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) +
                                 "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
      boost::asio::write(s, boost::asio::buffer(answer), ec);
      for (std::uint64_t sent = 0; !ec && sent < kBodySize; sent += chunk.size()) {
        boost::asio::write(s, boost::asio::buffer(chunk), ec);
      }
      s.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class Counter : public IoSessionEvent {
public:
  void onIoError(int, int, const std::string&) override {}
  void onConnected(int) override { session->send(request.data(), request.size()); }
  void onHeaderReceived(int) override {}
  void onDisconnected(int) override {
    std::lock_guard lock(mutex);
    done = true;
    cv.notify_all();
  }
  void onSent(int, std::size_t) override {}
  void onReceived(int, const std::uint8_t*, std::size_t n) override { bytes += n; }

  HTTPSession* session = nullptr;
  std::string request;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::uint64_t bytes = 0;  // only the reading worker touches it
};

double sessionSeconds(const std::string& port, std::uint64_t& bytes) {
  Counter counter;
  HTTPSession session(1, false, &counter);
  counter.session = &session;
  counter.request = net::RequestHead::streamLoader("/body", "127.0.0.1", port, 0).text();
  const auto start = std::chrono::steady_clock::now();
  if (session.connect("127.0.0.1", port, false, true) != 0) return -1;
  std::unique_lock lock(counter.mutex);
  counter.cv.wait(lock, [&] { return counter.done; });
  bytes = counter.bytes;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double curlSeconds(const std::string& port) {
  const std::string cmd = "curl -s -o /dev/null http://127.0.0.1:" + port + "/body";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HttpSessionGetVersusCurl(benchmark::State& state) {
  auto& pool = IoServicePool::instance();
  pool.initialize();
  pool.start();
  BodyServer server;
  for (auto _ : state) {
    // Alternating rounds, best of each: the machines this runs on are shared and noisy.
    double curl = 1e9;
    double session = 1e9;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
      std::uint64_t bytes = 0;
      const double c = curlSeconds(server.port());
      const double s = sessionSeconds(server.port(), bytes);
      failed = c <= 0 || s <= 0 || bytes != kBodySize;
      curl = std::min(curl, c);
      session = std::min(session, s);
    }
    if (failed) {
      state.SkipWithError("a transfer failed");
      break;
    }
    state.SetIterationTime(session);
    const double ratio = curl / session;
    state.counters["session_MiBps"] = static_cast<double>(kBodySize) / session / (1 << 20);
    state.counters["curl_MiBps"] = static_cast<double>(kBodySize) / curl / (1 << 20);
    state.counters["ratio"] = ratio;
    std::printf("HTTPSession 1 GiB in %.2f s, curl in %.2f s: ratio %.2f (goal 0.9 or better)\n", session, curl,
                ratio);
  }
}
BENCHMARK(BM_HttpSessionGetVersusCurl)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
