// The real player program and its update check at start-up: the window does not wait for the
// update service, and a required update still hands over to the updater.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = ZEMYO_BUILD_DIR "/app/player/zemyomusic";

// A service that takes the first connection and never says a word on it (the update check's
// request, made before anything else talks to the service); every later connection is closed at
// once, so the window's own requests fail fast instead of waiting for their time limits.
class SilentFirstConnection {
 public:
  SilentFirstConnection() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        if (held_.empty()) {
          held_.push_back(c);
        } else {
          ::close(c);
        }
        ++accepted_;
      }
    });
  }
  ~SilentFirstConnection() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : held_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;  // the accepting thread's
  std::thread thread_;
};

class PlayerUpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.file("run"));
    fs::permissions(dir.file("run"), fs::perms::owner_all);
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      unsetenv(v);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program folder of this run: the player (a link to the built one: the player finds its
    // folder from its own path) beside a stand-in updater that writes how it was started.
    fs::create_directories(dir.file("prog"));
    std::error_code ec;
    fs::create_hard_link(kPlayer, dir.file("prog/zemyomusic"), ec);
    if (ec) fs::copy_file(kPlayer, dir.file("prog/zemyomusic"));
    dir.write("prog/zemyomusicupgrade", "#!/bin/sh\necho \"$*\" > \"$(dirname \"$0\")/updater-started\"\n");
    fs::permissions(dir.file("prog/zemyomusicupgrade"), fs::perms::owner_all);
  }
  void TearDown() override {
    for (pid_t pid : started)
      if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
  }

  void configure(const std::string& apiHost, const std::string& caFile = {}, const std::string& secret = {}) {
    fs::create_directories(dir.file(".config/zemyo music"));
    written = "[Setup]\nUseLog=true\n[Service]\nApiHost=" + apiHost + "\nCAFile=" + caFile +
              "\nSessionKeySecret=" + secret + "\n";
    dir.write(".config/zemyo music/zemyomusic.ini", written);
  }
  std::string ini() { return dir.read(".config/zemyo music/zemyomusic.ini"); }
  pid_t startPlayer(const std::vector<std::string>& args) {
    auto r = platform::spawnProcess(dir.file("prog/zemyomusic"), args);
    if (r.ok()) started.push_back(r.pid);
    return r.pid;
  }
  std::string log() { return dir.read(".local/state/zemyo music/zemyomusic.log"); }
  static bool waitFor(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // True once the player has ended within `ms` (the program starter reaps its children itself).
  static bool endedWithin(pid_t pid, int ms) {
    return waitFor([&] { return ::kill(pid, 0) != 0; }, ms);
  }

  testsupport::TempDir dir;
  std::string written;  // the settings file as the test wrote it
  std::vector<pid_t> started;
};

TEST_F(PlayerUpdateCheck, TheWindowShowsWhileTheUpdateServiceStaysSilentAndQuittingDoesNotWaitForIt) {
  SilentFirstConnection service;
  ASSERT_GT(service.port(), 0);
  configure("127.0.0.1:" + std::to_string(service.port()));
  const pid_t player = startPlayer({});
  ASSERT_GT(player, 0);
  const std::string shown = "the window is shown", answered = "update check: response_status";
  // The request of the check waits 5 seconds per attempt on this service: the window comes first.
  ASSERT_TRUE(waitFor([&] { return log().find(shown) != std::string::npos; }, 30000)) << log();
  EXPECT_GE(service.accepted(), 1) << "the check was asked before the window";
  EXPECT_EQ(log().find(answered), std::string::npos) << log();
  ASSERT_TRUE(waitFor([&] { return log().find("OnInitDialog ended") != std::string::npos; }, 30000)) << log();

  // A member who quits while the check still waits: the player ends now, the normal way.
  ::kill(player, SIGTERM);
  EXPECT_TRUE(endedWithin(player, 10000)) << log();
  EXPECT_NE(ini(), written) << "the settings were saved on the way out";
  EXPECT_FALSE(fs::exists(dir.file("prog/updater-started")));
}

TEST_F(PlayerUpdateCheck, ARequiredUpdateClosesThePlayerAndThenStartsTheUpdater) {
  testsupport::ServiceFixture service;
  ASSERT_TRUE(service.ok()) << service.error();
  ASSERT_EQ(service.inspectPost("/update", "version=99.0.0.0").status, 200);
  configure(service.apiHost(), service.caFile(), service.secret());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool updaterRuns;
  };
  for (const Case& c :
       {Case{"normal start", {}, true}, Case{"restarted by the updater", {"noupdate"}, false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(dir.file(".local/state/zemyo music/zemyomusic.log"));
    fs::remove(dir.file("prog/updater-started"));
    configure(service.apiHost(), service.caFile(), service.secret());
    const pid_t player = startPlayer(c.args);
    ASSERT_GT(player, 0);
    if (c.updaterRuns) {
      // The player ends by itself, its window closed the normal way (settings saved), and only
      // then is the updater started, with "update".
      EXPECT_TRUE(endedWithin(player, 30000)) << log();
      EXPECT_NE(ini(), written);
      EXPECT_TRUE(waitFor([&] { return dir.read("prog/updater-started") == "update\n"; }, 5000)) << log();
      const std::string text = log();
      EXPECT_NE(text.find("zemyomusic update is required"), std::string::npos) << text;
      EXPECT_NE(text.find("the updater takes over"), std::string::npos) << text;
    } else {
      ASSERT_TRUE(waitFor([&] { return log().find("OnInitDialog ended") != std::string::npos; }, 30000))
          << log();
      // Time for an answer to be acted on, had it been.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      EXPECT_EQ(::kill(player, 0), 0) << "the player goes on";
      EXPECT_FALSE(fs::exists(dir.file("prog/updater-started")));
      ::kill(player, SIGTERM);
      EXPECT_TRUE(endedWithin(player, 10000)) << log();
    }
  }
}

}  // namespace
