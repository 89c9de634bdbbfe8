// What the player window costs a desktop, measured on a real X server (Xvfb unless $DISPLAY is
// set) with a real sound server (a private PulseAudio with a null sink, paced in real time):
//   - start to the window mapped: from spawning the player to the X server mapping its top-level
//     window, with a profile whose play list holds 1,000 songs (the list is loaded before the
//     window is shown);
//   - idle with the window shown, and idle hidden to the tray: CPU time and wake-ups (context
//     switches of all the player's threads) over a quiet interval;
//   - PSS of the player process at idle with the 1,000 songs;
//   - playback of a local file with the window shown: CPU-seconds per minute of music.
// Prints one figure per line. Run it on a quiet machine; figures vary by 30 % between runs here.
//
//   bench_window [--playback-seconds N] [--starts N]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/playqueue/play_queue.h"
#include "platform/paths.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/pulse_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kPlayer = ZEMYO_BUILD_DIR "/app/player/zemyomusic";

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

// A private X server when the bench runs without a display, and a tray host on it so the
// player can hide to the tray.
class Display {
 public:
  Display() {
    if (const char* d = getenv("DISPLAY"); d && *d) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    xvfb_ = spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void startTray() { trayer_ = spawn({"trayer", "--edge", "bottom", "--align", "right"}); }
  ~Display() {
    stop(trayer_);
    stop(xvfb_);
  }

 private:
  pid_t xvfb_ = -1;
  pid_t trayer_ = -1;
};

// Watches the root window for top-level windows being mapped and unmapped.
class MapWatch {
 public:
  MapWatch() {
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
    ok_ = true;
  }
  ~MapWatch() { xcb_disconnect(conn_); }
  bool ok() const { return ok_; }

  // The next top-level window mapped (or unmapped when `mapped` is false), or none in time.
  std::optional<xcb_window_t> wait(bool mapped, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        const int type = e->response_type & 0x7f;
        std::optional<xcb_window_t> hit;
        if (mapped && type == XCB_MAP_NOTIFY) hit = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
        if (!mapped && type == XCB_UNMAP_NOTIFY) hit = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window;
        std::free(e);
        if (hit && (!mapped || isMainWindow(*hit))) return hit;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
      ::poll(&p, 1, int(left));
    }
  }

  // Asks the window to close as a window manager's close button does.
  void close(xcb_window_t window) {
    const xcb_atom_t protocols = atom("WM_PROTOCOLS"), del = atom("WM_DELETE_WINDOW");
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = protocols;
    m.data.data32[0] = del;
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(conn_);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto reply =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  }
  // The player's main window has the player's title; its tray icon and menus do not.
  bool isMainWindow(xcb_window_t window) {
    auto reply = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 64), nullptr);
    bool titled = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return titled;
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  bool ok_ = false;
};

struct ProcessCost {
  double cpuSeconds = 0;
  long switches = 0;  // voluntary and involuntary, all threads
};

// Context switches, voluntary and involuntary, of one thread (/proc/PID/task/TID).
long switchesOf(const std::filesystem::path& task) {
  long n = 0;
  std::ifstream status(task / "status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      n += std::atol(line.substr(line.find(':') + 1).c_str());
  return n;
}

ProcessCost costOf(pid_t pid) {
  ProcessCost c;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto close = text.rfind(')');
  if (close != std::string::npos) {
    std::istringstream in(text.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) stime = std::stoul(field);
    }
    c.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    c.switches += switchesOf(task.path());
  return c;
}

// Each thread's CPU time (nanoseconds, from the scheduler's own count) and wake-ups, by name:
// threads of one name (the browser engine's) are added up.
struct ThreadCost {
  std::uint64_t cpuNs = 0;
  long switches = 0;
};

std::map<std::string, ThreadCost> threadCosts(pid_t pid) {
  std::map<std::string, ThreadCost> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    std::uint64_t ns = 0;
    std::ifstream(task.path() / "schedstat") >> ns;
    ThreadCost& c = out[name];
    c.cpuNs += ns;
    c.switches += switchesOf(task.path());
  }
  return out;
}

// The threads that cost the most between two readings, per minute of music.
void printThreadCosts(const std::map<std::string, ThreadCost>& a, const std::map<std::string, ThreadCost>& b,
                      int seconds) {
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [name, after] : b) {
    const auto it = a.find(name);
    const ThreadCost before = it == a.end() ? ThreadCost{} : it->second;
    const double cpu = double(after.cpuNs - std::min(after.cpuNs, before.cpuNs)) * 1e-9 * 60.0 / seconds;
    char line[160];
    std::snprintf(line, sizeof line, "  %-20s %.3f CPU-s per minute, %.1f wake-ups/s", name.c_str(), cpu,
                  double(after.switches - before.switches) / seconds);
    rows.emplace_back(cpu, line);
  }
  std::sort(rows.rbegin(), rows.rend());
  for (size_t i = 0; i < rows.size() && i < 10 && rows[i].first >= 0.001; ++i) std::printf("%s\n", rows[i].second.c_str());
}

double pssMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> kb;
      break;
    }
    in.ignore(4096, '\n');
  }
  return double(kb) / 1024.0;
}

// Cost over a quiet interval: CPU-seconds and wake-ups per second.
void measureIdle(const char* what, pid_t pid, int seconds) {
  const ProcessCost a = costOf(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcessCost b = costOf(pid);
  std::printf("%-34s cpu %.3f s per minute, %.1f wake-ups/s\n", what,
              (b.cpuSeconds - a.cpuSeconds) * 60.0 / seconds, double(b.switches - a.switches) / seconds);
}

// A private profile: every XDG folder in `root`, settings defaults, a play list of `songs`
// catalogue songs stored the way the player stores them, then the local file `localFile` (so
// the list is full and opening that file plays the stored song).
void prepareProfile(const std::string& root, int songs, const std::string& localFile) {
  for (const char* sub : {"home", "config", "data", "state", "cache"})
    std::filesystem::create_directories(root + "/" + sub);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  const auto paths = platform::Paths::current();
  paths.createFolders();
  CppSQLite3DB db;
  if (!store::openOrRecover(db, paths.databaseFile, nullptr)) return;
  struct Quiet : playqueue::PlayQueueEvent {
    void showNotice(const std::string&) override {}
    void stopForNoSong(const std::string&) override {}
    void countChanged(const std::string&) override {}
    void showRow(int) override {}
  } quiet;
  Global settings;
  settings.allowDuplication_ = true;
  playqueue::PlayQueue queue(db, settings, quiet);
  std::vector<playqueue::SongListEntry> batch;
  for (int i = 0; i < songs; ++i) {
    playqueue::SongListEntry e;
    e.songId = std::to_string(30000001 + i);
    e.song = "노래 " + std::to_string(i + 1);
    e.artist = "아티스트 " + std::to_string(i % 37 + 1);
    e.album = "앨범 " + std::to_string(i % 83 + 1);
    e.duration = std::to_string(180 + i % 120);
    batch.push_back(std::move(e));
  }
  queue.addSongs(batch);
  queue.addLocalFile(localFile, false, false);
}

// `seconds` of a 440 Hz tone, 44.1 kHz stereo 16-bit PCM WAVE.
void writeTone(const std::string& path, int seconds) {
  const uint32_t rate = 44100, frames = rate * uint32_t(seconds), bytes = frames * 4;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  std::vector<int16_t> block(rate * 2);
  for (uint32_t done = 0; done < frames; done += rate) {
    for (uint32_t i = 0; i < rate; ++i)
      block[2 * i] = block[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * 440.0 * (done + i) / rate));
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int playbackSeconds = 60, starts = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--playback-seconds")) playbackSeconds = std::max(10, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--starts")) starts = std::max(1, std::atoi(argv[i + 1]));
  }
  unsetenv("QT_QPA_PLATFORM");  // a real X server, not the offscreen stand-in
  Display display;
  display.startTray();
  testsupport::PulseDaemon pulse({"bench"});
  if (!pulse.ready()) {
    std::fprintf(stderr, "no sound server\n");
    return 1;
  }
  setenv("PULSE_SERVER", pulse.server().c_str(), 1);
  testsupport::TempDir dir;
  const std::string runtime = dir.path() + "/run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string tone = dir.file("tone.wav");
  // As long as a typical song, so the progress bar moves at its usual pace.
  writeTone(tone, std::max(240, playbackSeconds + 10));
  prepareProfile(dir.path() + "/profile", 999, tone);
  MapWatch watch;
  if (!watch.ok()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }

  // Start to the window mapped; the first start also builds the font and shader caches.
  std::vector<double> times;
  for (int i = 0; i <= starts; ++i) {
    const auto t0 = Clock::now();
    pid_t pid = spawn({kPlayer});
    auto window = watch.wait(true, std::chrono::seconds(20));
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!window) {
      std::fprintf(stderr, "the player showed no window\n");
      stop(pid);
      return 1;
    }
    if (i > 0) times.push_back(s);
    if (i < starts) {
      stop(pid);
      continue;
    }
    // The last start stays for the idle figures.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("%-34s %.0f ms (median of %d; min %.0f ms; goal: 250 ms)\n", "start to window mapped, 1,000 songs",
                median(times) * 1000, starts, *std::min_element(times.begin(), times.end()) * 1000);
    measureIdle("idle, window shown", pid, 10);
    std::printf("%-34s %.1f MiB\n", "PSS at idle, 1,000 songs", pssMiB(pid));
    watch.close(*window);
    if (!watch.wait(false, std::chrono::seconds(5)))
      std::printf("the window did not hide to the tray (no tray?): idle hidden not measured\n");
    else
      measureIdle("idle, hidden to the tray", pid, 10);
    stop(pid);
  }

  // Playback with the window shown: a local file named on the command line plays at once.
  pid_t pid = spawn({kPlayer, tone});
  if (!watch.wait(true, std::chrono::seconds(20))) {
    std::fprintf(stderr, "the player showed no window\n");
    stop(pid);
    return 1;
  }
  // The start's tail (the catalogue module, the browser's first page, the font caches) is not
  // playback: the measure begins once a second of the player costs what playing does (well under
  // 20 ms), or after 15 s at the latest.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (int i = 0; i < 12; ++i) {
    const ProcessCost before = costOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (costOf(pid).cpuSeconds - before.cpuSeconds < 0.02) break;
  }
  // A figure for a player that plays nothing would be worthless: the sound server must have
  // the player's stream.
  std::string inputs;
  pulse.run("list short sink-inputs", &inputs);
  if (inputs.empty()) {
    std::fprintf(stderr, "the player is not playing the file\n");
    stop(pid);
    return 1;
  }
  const ProcessCost a = costOf(pid);
  const auto threadsBefore = threadCosts(pid);
  std::this_thread::sleep_for(std::chrono::seconds(playbackSeconds));
  const ProcessCost b = costOf(pid);
  const auto threadsAfter = threadCosts(pid);
  std::printf("%-34s %.3f CPU-s per minute of music, %.1f wake-ups/s\n", "playback, window shown",
              (b.cpuSeconds - a.cpuSeconds) * 60.0 / playbackSeconds,
              double(b.switches - a.switches) / playbackSeconds);
  printThreadCosts(threadsBefore, threadsAfter, playbackSeconds);
  stop(pid);
  return 0;
}
