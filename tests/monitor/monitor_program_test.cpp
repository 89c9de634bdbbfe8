// The monitor program itself, started as the player starts it, watching a stand-in player over
// the real channel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "child_process.h"
#include "private_runtime_dir.h"
#include "platform/window_endpoint.h"
#include "support/temp_dir.h"

using namespace monitortest;

namespace {

// Registered during static initialisation, so gtest sets this environment up before any test in
// the program runs.
const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeDir);

std::string program(const char* name) { return std::string(ZEMYO_BUILD_DIR) + name; }


bool readyLine(ChildProcess& p) {
  std::string line;
  return p.readLine(line, std::chrono::seconds(10)) && line == "ready";
}

}  // namespace

TEST(MonitorProgram, AKilledPlayerBringsUpTheDialogAndANormalExitDoesNot) {
  {
    ChildProcess player(program("/tests/monitor/monitor_test_player"), {});
    ASSERT_TRUE(readyLine(player));
    // The offscreen Qt platform lets the monitor create its window without a display.
    ChildProcess monitor(std::string(ZEMYO_MONITOR_PROGRAM), {"run"}, {"QT_QPA_PLATFORM=offscreen"});
    std::string line;
    ASSERT_TRUE(monitor.readLine(line, std::chrono::seconds(20)));
    EXPECT_EQ(line, "watching " + std::to_string(player.pid()));
    // -1 means the monitor had not exited within 300 ms.
    EXPECT_EQ(monitor.wait(std::chrono::milliseconds(300)), -1) << "the monitor waits while the player runs";
    const auto killed = std::chrono::steady_clock::now();
    player.kill(SIGKILL);
    ASSERT_TRUE(monitor.readLine(line, std::chrono::seconds(5)));
    EXPECT_EQ(line, "player abnormal end");
    // The monitor must notice the kill within one second.
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(1));
    // The dialog is up: other monitors find it by its title.
    bool found = false;
    // Polls for up to 200 × 50 ms = 10 s.
    for (int i = 0; i < 200 && !found; ++i) {
      found = platform::findWindow("제묘뮤직 모니터").has_value();
      if (!found) ::usleep(50'000);
    }
    EXPECT_TRUE(found);
    // SIGTERM ends the monitor, and the wait collects it before the next block starts.
    monitor.kill(SIGTERM);
    monitor.wait(std::chrono::seconds(10));
  }
  {
    ChildProcess player(program("/tests/monitor/monitor_test_player"), {});
    ASSERT_TRUE(readyLine(player));
    ChildProcess monitor(std::string(ZEMYO_MONITOR_PROGRAM), {"run"}, {"QT_QPA_PLATFORM=offscreen"});
    std::string line;
    ASSERT_TRUE(monitor.readLine(line, std::chrono::seconds(20)));
    EXPECT_EQ(line, "watching " + std::to_string(player.pid()));
    player.writeLine("exit");
    ASSERT_TRUE(monitor.readLine(line, std::chrono::seconds(5)));
    EXPECT_EQ(line, "player normal exit");
    EXPECT_EQ(monitor.wait(std::chrono::seconds(5)), 0) << "ends without a window";
    EXPECT_FALSE(platform::findWindow("제묘뮤직 모니터").has_value());
  }
}

TEST(MonitorProgram, AnythingButRunEndsAtOnce) {
  // No argument, a differently cased Run, and run with an extra argument must each end with status
  // 0 within 10 s.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"Run"}, {"run", "x"}}) {
    ChildProcess monitor(std::string(ZEMYO_MONITOR_PROGRAM), args, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(monitor.wait(std::chrono::seconds(10)), 0);
  }
}
