// The real player program, started twice in a private session (offscreen Qt, private XDG folders).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "platform/shared_memory.h"
#include "support/private_session.h"
#include "support/temp_dir.h"

namespace {

const std::string kPlayer = ZEMYO_BUILD_DIR "/app/player/zemyomusic";

class PlayerInstance : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::enterPrivateSession(dir);
  }
  std::string log() { return dir.read(".local/state/zemyo music/zemyomusic.log"); }
  bool waitForLog(const std::string& text, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  testsupport::TempDir dir;
};

TEST_F(PlayerInstance, SecondStartForwardsItsFileToTheFirstAndEnds) {
  dir.write("노래 하나.mp3", "ID3");
  const std::string song = dir.file("노래 하나.mp3");
  auto first = platform::spawnProcess(kPlayer, {"--quit-after", "20000"});
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(waitForLog("CZemyoMusicDlg OnInitDialog ended", 15000)) << log();

  auto second = platform::spawnProcess(kPlayer, {song});
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(waitForLog("CZemyoMusicDlg::OnCopyData " + song, 10000)) << log();
  // The second one ends by itself, without a window of its own.
  bool secondGone = false;
  for (int i = 0; i < 500 && !secondGone; ++i) {
    secondGone = kill(second.pid, 0) != 0;
    if (!secondGone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!secondGone) kill(second.pid, SIGKILL);
  EXPECT_TRUE(secondGone);
  const std::string text = log();
  // Other lines may hold a '#' too (the audio engine's device lines): count the start lines.
  const std::string started = "# zemyomusic started";
  int starts = 0;
  for (auto at = text.find(started); at != std::string::npos; at = text.find(started, at + 1)) ++starts;
  EXPECT_EQ(starts, 1) << "only one player started";

  // "autorun" only activates, and that start ends by itself too. It must have ended before the
  // first one goes: a slow one would otherwise become a player of its own and outlive the test.
  auto third = platform::spawnProcess(kPlayer, {"autorun"});
  ASSERT_TRUE(third.ok());
  bool thirdGone = false;
  for (int i = 0; i < 1000 && !thirdGone; ++i) {
    thirdGone = kill(third.pid, 0) != 0;
    if (!thirdGone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!thirdGone) kill(third.pid, SIGKILL);
  EXPECT_TRUE(thirdGone);
  EXPECT_EQ(log().find("OnCopyData autorun"), std::string::npos);

  // A session logout (SIGTERM) ends the player the normal way: it saves its settings.
  const std::string ini = dir.file(".config/zemyo music/zemyomusic.ini");
  EXPECT_FALSE(std::filesystem::exists(ini));
  kill(first.pid, SIGTERM);
  for (int i = 0; i < 250 && kill(first.pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(kill(first.pid, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(ini));
  EXPECT_TRUE(std::filesystem::exists(dir.file(".local/share/zemyo music/zemyomusic.dat")));
}

TEST_F(PlayerInstance, SignalsDuringShutdownWaitForItAndNothingIsLeftBehind) {
  for (int second : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(second == SIGTERM ? "SIGTERM" : "SIGINT");
    std::filesystem::remove(dir.file(".local/state/zemyo music/zemyomusic.log"));
    auto player = platform::spawnProcess(kPlayer, {"--quit-after", "20000"});
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(waitForLog("CZemyoMusicDlg OnInitDialog ended", 15000)) << log();
    // A desktop that repeats its request, or an impatient Ctrl+C: signals keep coming while the
    // player shuts down.
    kill(player.pid, SIGTERM);
    for (int i = 0; i < 2500 && kill(player.pid, second) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(kill(player.pid, 0), 0) << "the player ends";
    const std::string config = dir.file(".config/zemyo music/");
    EXPECT_TRUE(std::filesystem::exists(config + "zemyomusic.ini"));
    EXPECT_FALSE(std::filesystem::exists(config + "zemyomusic.ini.tmp"));
    for (const char* block : {"zemyo_mmserver", "zemyo_monitor"})
      EXPECT_FALSE(std::filesystem::exists("/dev/shm" + platform::SharedMemory::systemName(block))) << block;
  }
}

}  // namespace
