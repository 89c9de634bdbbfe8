// The whole road of one song with the real audio engine on a silent output paced in real time:
// a member signs in, a catalogue song enters the list, plays to its end, and the service receives
// the stream count, the play log and the full-play report in that order; the day's count is 1.
#include <chrono>

#include "app/core/local_player_engine.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/soundlib/sound_library.h"
#include "core_fixture.h"
#include "net/io_service_pool.h"
#include "platform/messages.h"

using namespace coretest;

namespace {

struct EndWatcher : platform::MessageHandler {
  bool ended = false, stopped = false;
  int lastPosition = -1;
  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM w, platform::LPARAM l) override {
    if (msg == 0x46F) {
      lastPosition = static_cast<int>(w);
      if (static_cast<platform::LPARAM>(w) == l && l > 0) ended = true;
    }
    if (msg == 0x470) stopped = true;
    return 0;
  }
};

class PlayerFlowTest : public CoreTest {
protected:
  static void SetUpTestSuite() {
    soundlib::SoundLibrary::configureInstance(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
    IoServicePool::instance().initialize();
    IoServicePool::instance().start();
  }
  static void TearDownTestSuite() { IoServicePool::instance().stop(); }
};

}  // namespace

TEST_F(PlayerFlowTest, SignedInMemberPlaysACatalogueSongToItsEnd) {
  platform::MessageLoop loop;
  EndWatcher watcher;
  const platform::WindowHandle hwnd = platform::registerWindow(&watcher, &loop);
  net::api::ServerNotifier notifier;
  core::NotifierReportSink reports(notifier);
  LocalPlayer& player = LocalPlayer::instance();
  player.setReportSink(&reports);
  player.setPlayCounter([this] { db.addPlayCount(); });
  player.setMemberNumber([this] { return core->session().values().uno; });
  audio::AudioVolume::instance().initDevice(hwnd);
  core::LocalPlayerEngine songEngine(player, soundlib::SoundLibrary::instance());
  core.reset();
  core = std::make_unique<core::ZemyoMusicCore>(db, window, queue, songEngine);

  signIn("demo");
  auto* song = core->addMusicFromWeb("30000010", false);  // "Gulls", 18 seconds
  ASSERT_NE(song, nullptr);
  const int countBefore = db.playCount_;
  ASSERT_TRUE(core->playMusicItem(song));
  EXPECT_TRUE(song->fullPlay_);
  EXPECT_TRUE(loop.runUntil([&] { return watcher.ended || watcher.stopped; }, std::chrono::seconds(60)));
  EXPECT_TRUE(watcher.ended);
  loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
  player.Stop();

  const auto reported = env.waitForReports(3);
  EXPECT_EQ(flowtest::paths(reported), (std::vector<std::string>{"/pcplayer/player/jStmCntProc.json",
                                                                  "/pcplayer/player/jStmLog.json",
                                                                  "/pcplayer/player/jFullStmLog.json"}));
  for (const auto& r : reported) EXPECT_EQ(r.member, db.uno_) << r.path;
  EXPECT_EQ(db.playCount_, countBefore + 1);
  EXPECT_EQ(db.playCount_, 1);
  player.setReportSink(nullptr);
  platform::unregisterWindow(hwnd);
}
