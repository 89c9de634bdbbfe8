// The real player program starts the real monitor from its own folder with "run"; the monitor
// notices a killed player (and shows its dialog) and lets a normal exit pass without one.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/private_session.h"
#include "support/temp_dir.h"

namespace {

const std::string kPlayerDir = ZEMYO_BUILD_DIR "/app/player/";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// NUL-separated fields of a /proc file.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    const auto end = text.find('\0', from);
    out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return out;
}

class MonitorStart : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::enterPrivateSession(dir);
  }
  void TearDown() override {
    // Whatever this test started and is still there (a monitor showing its dialog) ends here.
    for (pid_t pid : started)
      if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
  }

  std::string log() { return dir.read(".local/state/zemyo music/zemyomusic.log"); }
  bool waitFor(const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  bool logHas(const std::string& text) { return log().find(text) != std::string::npos; }

  // The monitor of this test's player: the process of this user whose environment carries this
  // test's private runtime folder (other tests start monitors of their own at the same time).
  pid_t findMonitor(std::vector<std::string>* argv) {
    const std::string mine = "XDG_RUNTIME_DIR=" + dir.file("run");
    DIR* d = ::opendir("/proc");
    if (!d) return 0;
    pid_t found = 0;
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (*end != '\0' || pid <= 0) continue;
      const auto args = fields(readAll("/proc/" + std::string(e->d_name) + "/cmdline"));
      if (args.empty() || std::filesystem::path(args[0]).filename() != "zemyomusicmonitor") continue;
      const auto envs = fields(readAll("/proc/" + std::string(e->d_name) + "/environ"));
      if (std::find(envs.begin(), envs.end(), mine) == envs.end()) continue;
      found = static_cast<pid_t>(pid);
      if (argv) *argv = args;
    }
    ::closedir(d);
    return found;
  }
  bool gone(pid_t pid) {
    // The monitor runs in a session of its own; once it has ended it may stay a zombie of the
    // killed player's parent (this test), so a zombie counts as gone.
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
  }

  testsupport::TempDir dir;
  std::vector<pid_t> started;
};

TEST_F(MonitorStart, ThePlayerStartsItsMonitorWhichNoticesAKillAndShowsItsDialog) {
  ASSERT_TRUE(std::filesystem::exists(kPlayerDir + "zemyomusicmonitor"))
      << "the monitor is not beside the player";
  auto player = platform::spawnProcess(kPlayerDir + "zemyomusic", {"--quit-after", "60000"});
  ASSERT_TRUE(player.ok());
  started.push_back(player.pid);
  ASSERT_TRUE(waitFor([&] { return logHas("CZemyoMusicDlg OnInitDialog ended"); }, 30000)) << log();
  EXPECT_FALSE(logHas("zemyomusicmonitor.exe 구동에 실패하였습니다.")) << log();

  std::vector<std::string> argv;
  pid_t monitor = 0;
  ASSERT_TRUE(waitFor([&] { return (monitor = findMonitor(&argv)) != 0; }, 10000));
  started.push_back(monitor);
  EXPECT_EQ(argv, (std::vector<std::string>{kPlayerDir + "zemyomusicmonitor", "run"}));

  // A player killed outright: the monitor sees it end without its normal-exit mark.
  ::kill(player.pid, SIGKILL);
  EXPECT_TRUE(waitFor([&] { return logHas("zemyomusicmonitor the player ended: abnormal end"); }, 10000))
      << log();
  // Its dialog waits for the member: the monitor is still there.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(gone(monitor));
}

TEST_F(MonitorStart, ANormalExitEndsTheMonitorWithoutADialog) {
  auto player = platform::spawnProcess(kPlayerDir + "zemyomusic", {"--quit-after", "4000"});
  ASSERT_TRUE(player.ok());
  started.push_back(player.pid);
  pid_t monitor = 0;
  ASSERT_TRUE(waitFor([&] { return (monitor = findMonitor(nullptr)) != 0; }, 30000)) << log();
  started.push_back(monitor);
  EXPECT_TRUE(waitFor([&] { return logHas("zemyomusicmonitor the player ended: normal exit"); }, 30000))
      << log();
  EXPECT_TRUE(waitFor([&] { return gone(monitor); }, 10000));
}

}  // namespace
