// The player program as a member starts it, against the reference service (its own process):
//   - the time from starting the program to its catalogue home page being loaded (goal: 1 s);
//   - the proportional set size (PSS) of the player's process tree with the home page loaded:
//     the player and its browser engine processes (goal: 133 MiB, what Strawberry takes here
//     without any web view); the monitor the player starts is shown beside it;
//   - the same PSS once the window has been hidden (the page parked).
// Prints the figures; never run as a test. Measure a plain Release build: sanitizers inflate
// both figures. Runs offscreen unless a display is set (e.g. under xvfb-run).
//   bench_home_page [--runs N]
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/process_tree.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/window_endpoint.h"
#include "settings/global.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct TreeMemory {
  double playerMiB = 0, engineMiB = 0, monitorMiB = 0;
  int engineProcesses = 0;
  double total() const { return playerMiB + engineMiB; }
};

TreeMemory measure(pid_t player) {
  TreeMemory m;
  using namespace benchsupport;
  m.playerMiB = pssKib(player) / 1024.0;
  for (pid_t pid : descendants(player)) {
    const double mib = pssKib(pid) / 1024.0;
    if (programName(pid) == "zemyomusicmonitor") {
      m.monitorMiB += mib;
    } else {
      m.engineMiB += mib;
      ++m.engineProcesses;
    }
  }
  return m;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void endPlayer(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));

  testsupport::ServiceFixture service;
  if (!service.ok()) {
    std::fprintf(stderr, "the reference service did not start: %s\n", service.error().c_str());
    return 1;
  }
  // A private profile for the player, pointed at the service, with its log on (the bench reads
  // the line of the loaded page from it).
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.file("run"));
  std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
  ::setenv("HOME", dir.path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    ::unsetenv(v);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto paths = platform::Paths::current();
  paths.createFolders();
  auto& g = Global::instance();
  g.load(paths.iniFile, paths.musicDir);
  g.useLog_ = true;
  g.apiHost_ = service.apiHost();
  g.webHost_ = service.webHost();
  g.imageHost_ = service.imageHost();
  g.downloadHost_ = service.downloadHost();
  g.caFile_ = service.caFile();
  g.sessionKeySecret_ = service.secret();
  g.save();

  const std::string player = ZEMYO_BUILD_DIR "/app/player/zemyomusic";
  const std::string homeLine =
      "CZemyoMusicDlg::OnDocumentComplete https://" + service.webHost() + "/pcplayer";
  std::vector<double> homeMs;
  TreeMemory shown, hidden;
  for (int run = 0; run < runs; ++run) {
    std::filesystem::remove(paths.logFile);
    const auto t0 = Clock::now();
    auto started = platform::spawnProcess(player, {});
    if (!started.ok()) {
      std::fprintf(stderr, "cannot start %s\n", player.c_str());
      return 1;
    }
    const bool loaded = waitFor([&] { return readAll(paths.logFile).find(homeLine) != std::string::npos; },
                                std::chrono::seconds(30));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!loaded) {
      std::fprintf(stderr, "the home page did not load; the player's log:\n%s\n",
                   readAll(paths.logFile).c_str());
      endPlayer(started.pid);
      return 1;
    }
    homeMs.push_back(ms);
    std::printf("run %d: home page loaded %.0f ms after the start (%s profile)\n", run + 1, ms,
                run == 0 ? "fresh" : "warm");
    if (run == runs - 1) {
      // Pictures and fonts settle first.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      shown = measure(started.pid);
      // Hidden (the tray's "hide", as the mini panel's message does): the page parks.
      if (auto window = platform::findWindow("제묘뮤직")) window->post(0x4C9);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      hidden = measure(started.pid);
    }
    endPlayer(started.pid);
  }
  std::sort(homeMs.begin(), homeMs.end());
  std::printf("start to home page: median %.0f ms, best %.0f ms over %d runs (goal: 1000 ms)\n",
              homeMs[homeMs.size() / 2], homeMs.front(), runs);
  std::printf(
      "PSS with the home page: player %.1f MiB + %d browser engine processes %.1f MiB = %.1f MiB "
      "(goal: 133 MiB); the monitor beside it %.1f MiB\n",
      shown.playerMiB, shown.engineProcesses, shown.engineMiB, shown.total(), shown.monitorMiB);
  std::printf(
      "PSS with the window hidden: player %.1f MiB + %d browser engine processes %.1f MiB = %.1f MiB\n",
      hidden.playerMiB, hidden.engineProcesses, hidden.engineMiB, hidden.total());
#if defined(__SANITIZE_ADDRESS__)
  std::printf("(the player was built with AddressSanitizer: its figures are inflated)\n");
#endif
  return 0;
}
