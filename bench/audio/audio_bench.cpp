// Figures of the audio path: click to first sample of a loopback stream against its floor, equaliser
// throughput against real time, and the CPU cost of steady playback (this process plus the sound
// server) against mpv's on the same private PulseAudio daemon in the same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/soundlib/parametric_eq.h"
#include "audio/soundlib/sound_library.h"
#include "net/io_service_pool.h"
#include "settings/global.h"
#include "support/pulse_fixture.h"
#include "support/temp_dir.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Music-like material: a few tones that move, and a little noise, so the encoders work as on songs.
bool makeSong(const std::string& path, double seconds, const std::string& codec) {
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "ffmpeg -nostdin -v error -y -f lavfi -i "
                "'aevalsrc=0.3*sin(2*PI*(220+40*sin(t/3))*t)+0.2*sin(2*PI*660*t)*sin(t)+0.05*(random(0)-0.5)|"
                "0.3*sin(2*PI*(330+30*sin(t/2))*t)+0.2*sin(2*PI*880*t)*cos(t)+0.05*(random(1)-0.5):s=44100:d=%g' "
                "%s '%s'",
                seconds, codec.c_str(), path.c_str());
  return std::system(cmd) == 0;
}

std::string readAll(const std::string& path) {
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
  makeSong(dir.file("song.mp3"), 20, "-b:a 320k");
  LoopbackServer server(readAll(dir.file("song.mp3")));
  IoServicePool::instance().initialize();
  IoServicePool::instance().start();
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  LocalPlayer player(lib);
  player.InitDevice(0);
  double clickMs = 0, floorMs = 0, firstClickMs = 0;
  int n = 0;
  for (auto _ : state) {
    PlayItem item;
    item.webURI_ = "http://127.0.0.1:" + std::to_string(server.port()) + "/song.mp3";
    item.fullPlay_ = true;
    const auto t0 = Clock::now();
    player.open(&item, true);
    player.Start();
    // The first sample is handed to the output when the position first moves.
    while (lib.channelGetPosition(player.stream()) <= 0) std::this_thread::sleep_for(100us);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    clickMs += ms;
    if (n == 0) firstClickMs = ms;
    player.Stop();
    floorMs += firstByteMs(server.port()) + firstFrameMs(dir.file("song.mp3"));
    ++n;
  }
  IoServicePool::instance().stop();
  state.counters["click_ms"] = clickMs / n;
  state.counters["floor_ms"] = floorMs / n;
  std::printf("click to first sample %.1f ms (floor: first byte + first frame %.1f ms)\n", clickMs / n,
              floorMs / n);
  // FFmpeg is opened by the first stream of a process (the player's window preloads it once shown).
  std::printf("  the first click of the process %.1f ms, the later ones %.1f ms\n", firstClickMs,
              n > 1 ? (clickMs - firstClickMs) / (n - 1) : 0.0);
}
BENCHMARK(BM_ClickToFirstSample)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_EqualiserThroughput(benchmark::State& state) {
  // The "Rock" preset through ten bands, as a stream's effects run them.
  const int centres[] = {63, 125, 250, 500, 1000, 2000, 4000, 8000, 12500, 16000};
  const int rock[] = {3, 4, 2, -4, -2, 2, 2, 3, 3, 5};
  std::vector<soundlib::PeakingFilter> bands(10);
  std::vector<soundlib::PeakingFilter*> chain;
  for (int i = 0; i < 10; ++i) {
    bands[static_cast<size_t>(i)].set(soundlib::ParamEq{static_cast<float>(centres[i]), 18, rock[i] * 10.0f / 12});
    chain.push_back(&bands[static_cast<size_t>(i)]);
  }
  std::vector<float> source(44100 * 2);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01) * 0.5);
  std::vector<float> work(source.size());
  std::int64_t frames = 0;
  for (auto _ : state) {
    // A fresh second of audio each round: filtering the same buffer again and again lets it drift.
    std::copy(source.begin(), source.end(), work.begin());
    soundlib::PeakingFilter::processChain(chain.data(), static_cast<int>(chain.size()), work.data(), 44100);
    benchmark::DoNotOptimize(work.data());
    frames += 44100;
  }
  for (float x : work)
    if (!std::isfinite(x)) state.SkipWithError("the filtered audio is not finite");
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EqualiserThroughput)->Unit(benchmark::kMillisecond);

// CPU seconds (user + system) a process has used, from /proc; -1 when it is gone.
double cpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::atof(f.c_str());
    if (i == 15) {
      stime = std::atof(f.c_str());
      break;
    }
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t daemonPid(const testsupport::PulseDaemon& pulse) {
  std::string out;
  pulse.run("info", &out);  // makes sure it answers
  FILE* p = ::popen(("pgrep -o -f -- '" + pulse.server().substr(5) + "'").c_str(), "r");
  if (!p) return -1;
  char buf[64] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  ::pclose(p);
  return got ? static_cast<pid_t>(std::atoi(buf)) : -1;
}

struct Cost {
  double client = 0, server = 0;  // CPU seconds per minute of music
  double total() const { return client + server; }
};

constexpr auto kWarmUp = 2s;
constexpr auto kWindow = 20s;

Cost measure(pid_t client, pid_t server) {
  std::this_thread::sleep_for(kWarmUp);
  const double c0 = cpuOf(client), s0 = cpuOf(server);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kWindow);
  const double minutes = std::chrono::duration<double>(Clock::now() - t0).count() / 60.0;
  return {(cpuOf(client) - c0) / minutes, (cpuOf(server) - s0) / minutes};
}

Cost ourCost(const testsupport::PulseDaemon& pulse, pid_t server, const std::string& file) {
  soundlib::SoundLibrary lib(soundlib::OutputConfig::pulse(pulse.server()));
  LocalPlayer player(lib);
  player.InitDevice(0);
  Global::instance().eqMode_ = 12;  // "Rock"
  PlayItem item;
  item.fileURI_ = file;
  player.open(&item, true);
  player.Start();
  const Cost c = measure(::getpid(), server);
  player.Stop();
  return c;
}

Cost mpvCost(const testsupport::PulseDaemon& pulse, pid_t server, const std::string& file) {
  std::vector<std::string> args = {"mpv", "--no-config", "--no-video", "--really-quiet", "--ao=pulse", file};
  std::vector<std::string> env = {"PULSE_SERVER=" + pulse.server(), "HOME=/tmp", "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "mpv", nullptr, nullptr, argv.data(), envp.data()) != 0) return {-1, -1};
  const Cost c = measure(pid, server);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return c;
}

bool haveMpv() { return std::system("command -v mpv >/dev/null 2>&1") == 0; }

// Steady playback of a song on a PulseAudio null sink (paced in real time), the equaliser on a preset:
// this process and the sound server against mpv and the same server, one after the other in one run.
void BM_PlaybackCostVersusMpv(benchmark::State& state) {
  testsupport::TempDir dir;
  const bool flac = state.range(0) == 1;
  const std::string file = dir.file(flac ? "song.flac" : "song.mp3");
  if (!makeSong(file, 60, flac ? "" : "-b:a 320k")) {
    state.SkipWithError("ffmpeg could not make the song");
    return;
  }
  testsupport::PulseDaemon pulse({"bench"});
  const pid_t server = daemonPid(pulse);
  if (!pulse.ready() || server <= 0) {
    state.SkipWithError("no private PulseAudio daemon");
    return;
  }
  for (auto _ : state) {
    const Cost ours = ourCost(pulse, server, file);
    std::printf("%s, EQ Rock: this engine %.3f + server %.3f = %.3f CPU s per minute of music\n",
                flac ? "FLAC" : "MP3 320 kbit/s", ours.client, ours.server, ours.total());
    state.counters["ours_s_per_min"] = ours.total();
    if (!haveMpv()) {
      std::printf("  mpv is not installed: no ratio\n");
      continue;
    }
    const Cost mpv = mpvCost(pulse, server, file);
    std::printf("  mpv %.3f + server %.3f = %.3f; ratio %.2f (goal 0.35 or less)\n", mpv.client, mpv.server,
                mpv.total(), ours.total() / mpv.total());
    state.counters["mpv_s_per_min"] = mpv.total();
    state.counters["ratio"] = ours.total() / mpv.total();
  }
}
BENCHMARK(BM_PlaybackCostVersusMpv)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
