// Music videos streamed from a local reference service, the way the player plays them (URL source
// downloader, pipeline, null sound output paced in real time, a sink that takes each picture):
//   first    time from "play" (open + play) to the first picture, fresh cache each run; beside it
//            mpv's wall time to decode one picture of the same address when mpv is installed
//   cpu      CPU seconds per minute of 720p playback for this whole process (getrusage), and mpv's
//            (its child's rusage) for the same address, side by side
//   video_stream_bench [first|cpu|all]
// Needs the built zemyo-service (started here on free ports, its data in a temporary folder).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/urlsource/url_player.h"
#include "net/io_service_pool.h"

// Passed to posix_spawn so the service inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system CPU time for RUSAGE_SELF or RUSAGE_CHILDREN: 1 s + 500000 µs user and 0 s +
// 250000 µs system gives 1.75.
double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The reference service on free ports; the content host's "host:port".
class Service {
public:
  Service() {
    // The folder name carries this process's pid, so two runs at once do not share data.
    dir_ = std::filesystem::temp_directory_path() / ("zemyo-vbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string bin = std::string(ZEMYO_BUILD_DIR) + "/service/zemyo-service";
    const std::string out = (dir_ / "out.txt").string();
    std::vector<std::string> args = {bin, "--data", (dir_ / "data").string(), "--catalogue",
                                     std::string(ZEMYO_BUILD_DIR) + "/service-catalogue"};
    std::vector<char*> argv;
    // data() gives the non-const char* that posix_spawn needs. The pointers stay valid because
    // `args` lives until the constructor ends.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The service's stdout goes to out.txt, where it writes the "content=" address this
    // constructor waits for; its stderr is discarded.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // On failure pid_ becomes -1, which skips the wait loop below and leaves ok() false.
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // Rereads the first line of out.txt every 100 ms, up to 1200 times (two minutes), until it
    // holds "content=".
    for (int i = 0; i < 1200 && pid_ > 0 && content_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::ifstream in(out);
      std::string line;
      std::getline(in, line);
      const auto at = line.find("content=");
      if (at != std::string::npos) content_ = line.substr(at + 8, line.find(' ', at) - at - 8);
    }
  }
  ~Service() {
    // SIGTERM, then waitpid reaps the child before its folder is removed. The error_code form of
    // remove_all keeps a failure from throwing in the destructor.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string url(const std::string& name) const { return "http://" + content_ + "/videos/" + name + ".mp4"; }
  bool ok() const { return !content_.empty(); }
  std::filesystem::path dir() const { return dir_; }

private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string content_;
};

// Records when the first picture arrives and counts all pictures under the mutex. wait() blocks
// until the first one or the limit, returning false on timeout.
class FirstPicture : public media::VideoSink {
public:
  void setFormat(int, int, int, int) override {}
  void drawFrame(const std::uint8_t*, int, int, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    // Only the first drawFrame sets at_, so at() is the arrival of the first picture.
    if (!seen_) at_ = Clock::now();
    seen_ = true;
    ++frames_;
    cv_.notify_all();
  }
  void clear() override {}
  bool wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate covers a picture drawn before wait is entered as well as spurious wakeups.
    return cv_.wait_for(lock, limit, [&] { return seen_; });
  }
  Clock::time_point at() const { return at_; }
  int frames() const { return frames_; }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool seen_ = false;
  Clock::time_point at_;
  int frames_ = 0;
};

// Only onStopped matters: it sets stopped_ and wakes wait(). Every other event is ignored.
class EndWatch : public media::MediaEvent {
public:
  void onLoaderEvent(media::MediaProcessor*, int, int) override {}
  void onStartStreaming(media::MediaProcessor*) override {}
  void onStopped(media::MediaProcessor*) override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
  }
  void onLoaderProgress(int) override {}
  void onSample(media::MediaProcessor*, int, const std::uint8_t*, int, std::uint64_t) override {}
  bool wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return stopped_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

// mpv's wall time and child CPU for a command line; negative when mpv is missing or fails.
bool haveMpv() { return std::system("command -v mpv >/dev/null 2>&1") == 0; }
void mpvRun(const std::string& args, double& wall, double& cpu) {
  // std::system waits for its child, so RUSAGE_CHILDREN grows by mpv's and its shell's CPU. The
  // difference of two readings is that run's usage. Both figures are -1 on a nonzero exit.
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  const auto t0 = Clock::now();
  const int rc = std::system(("mpv --no-config --really-quiet --ao=null --vo=null " + args + " >/dev/null 2>&1").c_str());
  wall = rc == 0 ? std::chrono::duration<double>(Clock::now() - t0).count() : -1;
  cpu = rc == 0 ? cpuSeconds(RUSAGE_CHILDREN) - before : -1;
}

void benchFirst(soundlib::SoundLibrary& library, const Service& service) {
  const std::string url = service.url("mv_h264_aac");
  std::vector<double> ours;
  // Each run gets its own cache file, so no run finds what an earlier one downloaded.
  for (int run = 0; run < 7; ++run) {
    const std::string cache = (service.dir() / ("first" + std::to_string(run) + ".vid")).string();
    FirstPicture sink;
    media::UrlPlayer player(library, cache);
    player.setVideoSink(&sink);
    // The clock starts before open, so the figure covers open, play and the first picture.
    const auto t0 = Clock::now();
    // A run that fails or gets no picture within 20 s is reported and left out of the figures.
    if (player.open(url) != 0 || player.play() != 0 || !sink.wait(std::chrono::seconds(20))) {
      std::printf("first    run %d failed\n", run);
      continue;
    }
    ours.push_back(std::chrono::duration<double, std::milli>(sink.at() - t0).count());
    player.stop();
  }
  if (ours.empty()) return;
  // Sorted so that front() is the best and the element at size/2 is the median: the fourth of
  // seven runs.
  std::sort(ours.begin(), ours.end());
  std::printf("first    play to first picture: median %.1f ms, best %.1f ms (%zu runs, 640x360 stream)\n",
              ours[ours.size() / 2], ours.front(), ours.size());
  if (haveMpv()) {
    std::vector<double> theirs;
    for (int run = 0; run < 5; ++run) {
      double wall, cpu;
      // --frames=1 makes mpv quit after one picture, so its wall time includes process start and
      // opening.
      mpvRun("--frames=1 '" + url + "'", wall, cpu);
      if (wall > 0) theirs.push_back(wall * 1000);
    }
    std::sort(theirs.begin(), theirs.end());
    if (!theirs.empty())
      std::printf("first    mpv start to one decoded picture (whole run, process start included): median %.1f ms\n",
                  theirs[theirs.size() / 2]);
  } else {
    std::printf("first    mpv not installed: no side-by-side figure\n");
  }
}

void benchCpu(soundlib::SoundLibrary& library, const Service& service) {
  const std::string url = service.url("mv_720p");
  const std::string cache = (service.dir() / "cpu.vid").string();
  // The service makes the file on its first request (half a minute of 720p takes a while).
  std::fprintf(stderr, "preparing the 720p video (made once)...\n");
  // A HEAD request with a 900 s limit, so the service makes the file before the timed open. A
  // failure only warns.
  if (std::system(("curl -s -o /dev/null -m 900 -I '" + url + "'").c_str()) != 0)
    std::fprintf(stderr, "curl could not ask for the video first; the open may time out\n");
  // A first pass fills nothing of ours that counts.
  {
    // A warm-up open whose player is destroyed at the end of this block. Its cache file is then
    // removed, so the timed player downloads afresh.
    FirstPicture warm;
    media::UrlPlayer player(library, cache);
    player.setVideoSink(&warm);
    if (player.open(url) != 0) {
      std::printf("cpu      the 720p video did not open\n");
      return;
    }
  }
  std::filesystem::remove(cache);
  FirstPicture sink;
  EndWatch end;
  media::UrlPlayer player(library, cache);
  player.setVideoSink(&sink);
  player.setOwner(&end);
  // RUSAGE_SELF counts every thread of this process: download, decode and pacing. It leaves out
  // the service, which is a separate process.
  const double before = cpuSeconds(RUSAGE_SELF);
  const auto t0 = Clock::now();
  // Waits for onStopped, that is, for playback to end, for up to 120 s.
  if (player.open(url) != 0 || player.play() != 0 || !end.wait(std::chrono::seconds(120))) {
    std::printf("cpu      the 720p playback did not end\n");
    return;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = cpuSeconds(RUSAGE_SELF) - before;
  // Scales CPU to one minute of playback: 6 s of CPU over 30 s played gives 12.00 CPU s per minute
  // and 20.0 % of one core.
  std::printf("cpu      720p30 stream, %.1f s played, %d pictures: %.2f CPU s per minute of playback (%.1f %% of one core)\n",
              wall, sink.frames(), cpu * 60 / wall, cpu / wall * 100);
  if (haveMpv()) {
    double mpvWall, mpvCpu;
    // mpv plays the whole address, and its rates come from its own wall time and child CPU.
    mpvRun("'" + url + "'", mpvWall, mpvCpu);
    if (mpvWall > 0)
      std::printf("cpu      mpv, same address, null outputs: %.2f CPU s per minute (%.1f %% of one core)\n",
                  mpvCpu * 60 / mpvWall, mpvCpu / mpvWall * 100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  // The service must be up before anything else; if its address never appeared, the program exits
  // 1.
  Service service;
  if (!service.ok()) {
    std::fprintf(stderr, "the reference service did not start\n");
    return 1;
  }
  // The IO pool is started before any player exists and stopped only after both benches.
  IoServicePool::instance().initialize();
  IoServicePool::instance().start();
  // Both benches share one sound library with a null output, so no sound device is needed.
  soundlib::SoundLibrary library(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  library.init(-1, 44100, 0, 0);
  if (what == "first" || what == "all") benchFirst(library, service);
  if (what == "cpu" || what == "all") benchCpu(library, service);
  IoServicePool::instance().stop();
  return 0;
}
