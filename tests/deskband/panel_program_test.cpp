// The mini panel program with the real player, two processes meeting only through the panel
// channel and their windows: the player's desk band command starts the panel, the player's state
// changes reach the panel's view, the panel's buttons step the player, and its restore button
// brings the player back and closes the panel.
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/channels/panel_channel.h"
#include "monitor/child_process.h"
#include "platform/window_endpoint.h"
#include "settings/ini_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using monitortest::ChildProcess;

namespace {

constexpr std::uint32_t kWmCommand = 0x0111;
constexpr int kDeskBandCommand = 10005;
constexpr int kMuteCommand = 10014;

// The press of a button at the centre of its square, in panel units.
platform::LPARAM at(int x, int y) {
  return (static_cast<platform::LPARAM>(y) << 16) | x;
}

class PanelProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("run"));
    fs::permissions(dir_.file("run"), fs::perms::owner_all);
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      unsetenv(v);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The player and the panel side by side, as in an unpacked archive (the player looks for its
    // helpers beside itself first).
    fs::create_directories(dir_.file("prog"));
    for (const char* p : {"/app/player/zemyomusic", "/app/player/zemyomusicdeskband"})
      fs::copy_file(std::string(ZEMYO_BUILD_DIR) + p,
                    dir_.file("prog") + "/" + fs::path(p).filename().string());
    // No service: the start-up requests fail at once instead of waiting on a name lookup.
    fs::create_directories(dir_.file(".config/zemyo music"));
    std::ofstream(dir_.file(".config/zemyo music/zemyomusic.ini"))
        << "[Service]\nApiHost=127.0.0.1:1\nWebHost=127.0.0.1:1\nImageHost=127.0.0.1:1\nDownloadHost=127.0.0."
           "1:1\n"
        << "[Setup]\nUseLog=true\nExitToTray=true\n[PLAY]\nVolume=40\nMute=false\n";
  }

  std::string log() { return dir_.read(".local/state/zemyo music/zemyomusic.log"); }
  bool waitFor(const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      if (done()) return true;
      ::usleep(20'000);
    }
    return done();
  }
  // The next view line of the panel (it shares the player's standard output).
  std::string nextView(ChildProcess& player) {
    std::string line;
    while (player.readLine(line, std::chrono::seconds(15)))
      if (line.rfind("view ", 0) == 0) return line;
    return {};
  }
  std::string iniValue(const char* section, const char* key) {
    IniFile ini;
    ini.read(dir_.file(".config/zemyo music/zemyomusic.ini"));
    return ini.get(section, key).value_or("");
  }

  testsupport::TempDir dir_;
};

}  // namespace

TEST_F(PanelProgram, ThePlayerAndItsPanelDriveEachOther) {
  ChildProcess player(dir_.file("prog/zemyomusic"), {"--quit-after", "90000"});
  ASSERT_TRUE(player.started());
  ASSERT_TRUE(
      waitFor([&] { return log().find("CZemyoMusicDlg OnInitDialog ended") != std::string::npos; }, 30000))
      << log();
  auto window = platform::findWindow("제묘뮤직");
  ASSERT_TRUE(window);

  // The desk band command: the player writes its state into the channel and starts the panel,
  // which shows that state.
  ASSERT_TRUE(window->post(kWmCommand, kDeskBandCommand));
  EXPECT_EQ(nextView(player), "view playing=0 mute=0 volume=40 mode=compact edge=bottom");
  std::optional<platform::RemoteWindow> panelWindow;
  ASSERT_TRUE(
      waitFor([&] { return (panelWindow = platform::findWindow(panel::kPanelTitle)).has_value(); }, 5000));
  PanelChannel channel;
  ASSERT_TRUE(channel.open());
  EXPECT_TRUE(channel.bandWanted());
  EXPECT_NE(channel.bandWindow(), 0u);
  EXPECT_EQ(channel.read(PanelChannel::kMarker), PanelChannel::kMarkerValue);

  // A change made in the player reaches the panel.
  ASSERT_TRUE(window->post(kWmCommand, kMuteCommand));
  EXPECT_EQ(nextView(player), "view playing=0 mute=1 volume=40 mode=compact edge=bottom");
  ASSERT_TRUE(window->post(kWmCommand, kMuteCommand));
  EXPECT_EQ(nextView(player), "view playing=0 mute=0 volume=40 mode=compact edge=bottom");

  // Play/pause flips the panel's image at once; with nothing to play the player corrects it, and
  // previous and next with an empty list change nothing.
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(65, 12)));
  EXPECT_EQ(nextView(player), "view playing=1 mute=0 volume=40 mode=compact edge=bottom");
  EXPECT_EQ(nextView(player), "view playing=0 mute=0 volume=40 mode=compact edge=bottom");
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(39, 12)));
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(91, 12)));

  // The panel's buttons step the player: the volume button opens the slider, a press at the
  // middle of the track sets the player's volume, which the player keeps in its settings.
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(126, 12)));
  EXPECT_EQ(nextView(player), "view playing=0 mute=0 volume=40 mode=volume edge=bottom");
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(161, 12)));
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONUP, 0, at(161, 12)));
  EXPECT_EQ(nextView(player), "view playing=0 mute=0 volume=50 mode=volume edge=bottom");
  EXPECT_TRUE(waitFor([&] { return iniValue("PLAY", "Volume") == "50"; }, 5000))
      << "the file has " << iniValue("PLAY", "Volume");
  // The far left of the slider is 0, which mutes the player.
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(138, 12)));
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONUP, 0, at(138, 12)));
  EXPECT_EQ(nextView(player), "view playing=0 mute=1 volume=0 mode=volume edge=bottom");
  EXPECT_TRUE(waitFor([&] { return iniValue("PLAY", "Mute") == "true"; }, 5000));
  // The volume button in the slider mode unmutes.
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(126, 12)));
  EXPECT_EQ(nextView(player), "view playing=0 mute=0 volume=0 mode=volume edge=bottom");
  EXPECT_TRUE(waitFor([&] { return iniValue("PLAY", "Mute") == "false"; }, 5000));
  // A change that came from the panel is not sent back: the next line is the panel's own.
  ASSERT_TRUE(window->post(kWmCommand, kMuteCommand));
  EXPECT_EQ(nextView(player), "view playing=0 mute=1 volume=0 mode=volume edge=bottom");

  // A press beside the slider brings the buttons back; restore gives the player its window
  // back and closes the panel.
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(1, 1)));
  EXPECT_EQ(nextView(player), "view playing=0 mute=1 volume=0 mode=compact edge=bottom");
  ASSERT_TRUE(panelWindow->post(panel::WM_LBUTTONDOWN, 0, at(176, 12)));
  EXPECT_TRUE(waitFor([] { return !platform::findWindow(panel::kPanelTitle).has_value(); }, 10000));
  EXPECT_FALSE(channel.bandWanted());
  EXPECT_EQ(channel.bandWindow(), 0u);

  player.kill(SIGTERM);
  EXPECT_GE(player.wait(std::chrono::seconds(30)), 0);
}
