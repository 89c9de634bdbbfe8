// Figures of the audio path: click to first sample of a loopback stream against its floor, equaliser
// throughput against real time, CPU time per minute of steady playback of a 320 kbit/s MP3.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/local_player.h"
#include "audio/soundlib/parametric_eq.h"
#include "audio/soundlib/sound_library.h"
#include "net/io_service_pool.h"
#include "support/temp_dir.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::string makeMp3(const std::string& path, double seconds) {
  char cmd[512];
  std::snprintf(cmd, sizeof cmd,
                "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=%g' "
                "-ac 2 -b:a 320k '%s'",
                seconds, path.c_str());
  if (std::system(cmd) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-file HTTP server on loopback: answers every request with the body, then closes.
class LoopbackServer {
public:
  explicit LoopbackServer(std::string body) : body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0 || stop_) {
          if (c >= 0) ::close(c);
          return;
        }
        char buf[4096];
        ::recv(c, buf, sizeof buf, 0);
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                           "\r\nConnection: close\r\n\r\n";
        ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        ::send(c, body_.data(), body_.size(), MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

private:
  std::string body_;
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Time to the first body byte of a plain GET on loopback.
double firstByteMs(int port) {
  const auto t0 = Clock::now();
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  std::string req = "GET /song.mp3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(s, req.data(), req.size(), 0);
  char buf[65536];
  ::recv(s, buf, sizeof buf, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  ::close(s);
  return ms;
}

// Time to open a decode stream on the file and decode its first frame.
double firstFrameMs(const std::string& path) {
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  const auto t0 = Clock::now();
  soundlib::Handle h = lib.streamCreateFile(path, 0, 0, soundlib::kStreamDecode);
  std::vector<float> buf(1152 * 2);
  lib.channelGetData(h, buf.data(), static_cast<std::uint32_t>(buf.size() * 4));
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_ClickToFirstSample(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string mp3 = makeMp3(dir.file("song.mp3"), 20);
  LoopbackServer server(mp3);
  IoServicePool::instance().initialize();
  IoServicePool::instance().start();
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  LocalPlayer player(lib);
  player.InitDevice(0);
  double clickMs = 0, floorMs = 0;
  int n = 0;
  for (auto _ : state) {
    PlayItem item;
    item.webURI_ = "http://127.0.0.1:" + std::to_string(server.port()) + "/song.mp3";
    item.fullPlay_ = true;
    const auto t0 = Clock::now();
    player.open(&item, true);
    player.Start();
    // The first sample is handed to the output when the position first moves.
    while (lib.channelGetPosition(player.stream()) <= 0) std::this_thread::sleep_for(200us);
    clickMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    player.Stop();
    floorMs += firstByteMs(server.port()) + firstFrameMs(dir.file("song.mp3"));
    ++n;
  }
  IoServicePool::instance().stop();
  state.counters["click_ms"] = clickMs / n;
  state.counters["floor_ms"] = floorMs / n;
  std::printf("click to first sample %.1f ms (floor: first byte + first frame %.1f ms)\n", clickMs / n,
              floorMs / n);
}
BENCHMARK(BM_ClickToFirstSample)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_EqualiserThroughput(benchmark::State& state) {
  std::vector<soundlib::PeakingFilter> bands;
  const int centres[] = {63, 125, 250, 500, 1000, 2000, 4000, 8000, 12500, 16000};
  for (int c : centres) {
    bands.emplace_back();
    bands.back().set(soundlib::ParamEq{static_cast<float>(c), 18, 3});
  }
  std::vector<float> second(44100 * 2);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<float>(std::sin(i * 0.01) * 0.5);
  std::int64_t frames = 0;
  for (auto _ : state) {
    for (auto& b : bands) b.process(second.data(), 44100);
    benchmark::DoNotOptimize(second.data());
    frames += 44100;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EqualiserThroughput)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_SteadyPlaybackCpu(benchmark::State& state) {
  testsupport::TempDir dir;
  makeMp3(dir.file("song.mp3"), 15);
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  LocalPlayer player(lib);
  player.InitDevice(0);
  double perMinute = 0;
  for (auto _ : state) {
    PlayItem item;
    item.fileURI_ = dir.file("song.mp3");
    player.open(&item, true);
    player.Start();
    std::this_thread::sleep_for(1s);  // past the start-up fill
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(10s);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    perMinute = (cpuSeconds() - c0) / wall * 60.0;
    player.Stop();
  }
  state.counters["cpu_s_per_min"] = perMinute;
  std::printf("steady playback of a 320 kbit/s MP3: %.3f CPU seconds per minute\n", perMinute);
}
BENCHMARK(BM_SteadyPlaybackCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
