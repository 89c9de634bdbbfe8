// Streaming throughput against curl: the same 1 GiB body from one loopback server in the same run,
// fetched by curl and by the stream loader's real path (HTTP session -> loader -> the sound library's
// pushed stream, through the audio engine's open), and by the HTTP session alone. Ratios of the rates
// are printed (1.0 = as fast as curl, higher is faster).
//
// The body is a WAV file (a header, then silence), so the engine makes a real stream of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/engine/local_downloader.h"
#include "audio/engine/local_player.h"
#include "audio/soundlib/sound_library.h"
#include "net/http_session.h"
#include "net/io_service_pool.h"
#include "net/request_head.h"

namespace {

constexpr std::uint64_t kBodySize = 1ull << 30;
constexpr int kRounds = 2;
using Clock = std::chrono::steady_clock;

std::string wavHeader(std::uint32_t dataBytes) {
  std::string h = "RIFF";
  auto le = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(36 + dataBytes, 4);
  h += "WAVEfmt ";
  le(16, 4);
  le(1, 2);
  le(2, 2);
  le(44100, 4);
  le(44100 * 4, 4);
  le(4, 2);
  le(16, 2);
  h += "data";
  le(dataBytes, 4);
  return h;
}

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
    std::string chunk(1 << 20, '\0');
    const std::string header = wavHeader(static_cast<std::uint32_t>(kBodySize - 44));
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
                                 "\r\nContent-Type: audio/wav\r\nConnection: close\r\n\r\n";
      boost::asio::write(s, boost::asio::buffer(answer), ec);
      std::memcpy(chunk.data(), header.data(), header.size());
      for (std::uint64_t sent = 0; !ec && sent < kBodySize; sent += chunk.size()) {
        boost::asio::write(s, boost::asio::buffer(chunk), ec);
        if (sent == 0) std::memset(chunk.data(), 0, header.size());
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
  const auto start = Clock::now();
  if (session.connect("127.0.0.1", port, false, true) != 0) return -1;
  std::unique_lock lock(counter.mutex);
  counter.cv.wait(lock, [&] { return counter.done; });
  bytes = counter.bytes;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// From the engine's open to the last byte handed to the stream.
double loaderSeconds(LocalPlayer& player, const std::string& port) {
  PlayItem item;
  item.webURI_ = "http://127.0.0.1:" + port + "/body.wav";
  const auto start = Clock::now();
  if (player.open(&item, true) != 1) return -1;
  const auto limit = start + std::chrono::seconds(120);
  while (audio::LocalDownloader::sentCount() < static_cast<std::int64_t>(kBodySize)) {
    if (Clock::now() > limit) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));  // the bench's own clock, not the engine's
  }
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  player.Stop();
  return s;
}

double curlSeconds(const std::string& port) {
  const std::string cmd = "curl -s -o /dev/null http://127.0.0.1:" + port + "/body";
  const auto start = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StreamLoaderVersusCurl(benchmark::State& state) {
  auto& pool = IoServicePool::instance();
  pool.initialize();
  pool.start();
  BodyServer server;
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  LocalPlayer player(lib);
  player.InitDevice(0);
  for (auto _ : state) {
    // Alternating rounds, best of each: the machines this runs on are shared and noisy. The first
    // loader round also pays for the first touch of the song's block, which later songs reuse.
    double curl = 1e9, session = 1e9, loader = 1e9, firstLoader = 0;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
      std::uint64_t bytes = 0;
      const double c = curlSeconds(server.port());
      const double l = loaderSeconds(player, server.port());
      const double s = sessionSeconds(server.port(), bytes);
      failed = c <= 0 || l <= 0 || s <= 0 || bytes != kBodySize;
      if (round == 0) firstLoader = l;
      curl = std::min(curl, c);
      loader = std::min(loader, l);
      session = std::min(session, s);
    }
    if (failed) {
      state.SkipWithError("a transfer failed");
      break;
    }
    state.SetIterationTime(loader);
    auto mibps = [](double s) { return static_cast<double>(kBodySize) / s / (1 << 20); };
    state.counters["loader_MiBps"] = mibps(loader);
    state.counters["session_MiBps"] = mibps(session);
    state.counters["curl_MiBps"] = mibps(curl);
    state.counters["ratio"] = curl / loader;
    std::printf("stream loader (session -> loader -> sound library) 1 GiB in %.2f s (first song %.2f s), "
                "curl %.2f s: ratio %.2f (goal 0.9 or better)\n",
                loader, firstLoader, curl, curl / loader);
    std::printf("HTTP session alone 1 GiB in %.2f s: ratio %.2f\n", session, curl / session);
  }
  pool.stop();
}
BENCHMARK(BM_StreamLoaderVersusCurl)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
