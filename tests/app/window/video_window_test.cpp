// The video side of the real window: videos handed over by a page go into the video list and play
// in the video window through the video player, with their reports; the video decisions stop an
// adult-only video for a member who has not confirmed their age.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "app/player/video_windows.h"
#include "media/videoplayer/dshow_player.h"
#include "store/cppsqlite3_db.h"
#include "app/window/window_fixture.h"

namespace windowtest {
namespace {

class VideoWindowTest : public WindowFixture {
protected:
  void open() {
    player::PlayerSlots seams;
    player::attachVideoWindows(seams, loop, [this] { return window.get(); });
    openWith(seams);
  }
};

TEST_F(VideoWindowTest, APageVideoPlaysInTheVideoWindowWithItsReports) {
  open();
  signIn();
  window->addVideosFromWeb("49000001", true);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  ASSERT_TRUE(player.opened()) << logText();
  ASSERT_EQ(CppSQLite3DB::instance().videoList_.size(), 1u);
  EXPECT_EQ(CppSQLite3DB::instance().videoList_[0]->mediaId_, "49000001");
  EXPECT_TRUE(player.current()->fullPlay_);
  EXPECT_GT(player.current()->nLogSecond_, 0);
  // Pictures reach the window's picture area, and the control bar follows the position.
  ASSERT_TRUE(waitFor([&] { return player.framesRendered() >= 10; }, 10000));
  // The end: the video's three reports in their order.
  const auto paths = flowtest::paths(env.waitForReports(3, 60));
  std::string all;
  for (const auto& p : paths) all += p + " ";
  ASSERT_EQ(paths.size(), 3u) << all << "\n" << logText();
  EXPECT_EQ(paths[0], "/pcplayer/player/jStmCntProc.json");
  EXPECT_EQ(paths[1], "/pcplayer/player/jStmLog.json");
  EXPECT_EQ(paths[2], "/pcplayer/player/jFullStmLog.json");
  window->stopVideo();
  EXPECT_FALSE(player.opened());
}

TEST_F(VideoWindowTest, AnAdultOnlyVideoAsksAGuestToSignInAndIsNotOpened) {
  open();
  window->addVideosFromWeb("49000005", true);
  EXPECT_FALSE(media::DShowPlayer::instance().opened());
  ASSERT_EQ(CppSQLite3DB::instance().videoList_.size(), 1u) << "the video is listed all the same";
  const auto& m = dialogs->messages;
  EXPECT_NE(std::find(m.begin(), m.end(), "청소년 이용제한 음원으로 로그인 후 이용이 가능합니다."), m.end());
  EXPECT_EQ(m.back(), "<login>") << "choosing 로그인 opens the sign-in dialog";
}

}  // namespace
}  // namespace windowtest

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
