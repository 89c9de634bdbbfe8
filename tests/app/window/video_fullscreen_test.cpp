// A video going full screen takes its whole monitor: the detached window it came from and the
// main window, where it shows on that monitor, step aside, and both come back as they were when
// full screen ends. Two monitors side by side (the offscreen platform's screens).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "app/player/video_windows.h"
#include "app/window/window_fixture.h"
#include "media/videoplayer/dshow_player.h"
#include "ui/video/video_window.h"
#include "ui/widgets/skin_button.h"

namespace windowtest {
namespace {

// With ZEMYO_TEST_SHOTS set (a folder), what the screens show at each step is saved there: run
// under Xvfb with QT_QPA_PLATFORM=xcb to look at it.
void shot(const std::string& name) {
  const char* folder = std::getenv("ZEMYO_TEST_SHOTS");
  if (!folder) return;
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(
      QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

class VideoFullScreenTest : public WindowFixture {
 protected:
  void openWithVideo() {
    player::PlayerSlots seams;
    player::attachVideoWindows(seams, loop, [this] { return window.get(); });
    openWith(seams);
    window->addVideosFromWeb("49000001", false);
    dock = qobject_cast<ui::video::ZemyoMusicVideoWnd*>(window->videoArea());
    ASSERT_NE(dock, nullptr);
    view = dock->view();
    ASSERT_NE(view, nullptr) << logText();
  }
  static QRect monitor(int n) { return QGuiApplication::screens().value(n)->geometry(); }

  ui::video::ZemyoMusicVideoWnd* dock = nullptr;
  ui::video::ZemyoMusicVideoView* view = nullptr;
};

TEST_F(VideoFullScreenTest, TheWindowsBesideTheFullScreenPictureStepAsideAndComeBackAsTheyWere) {
  openWithVideo();
  const bool twoMonitors = QGuiApplication::screens().size() >= 2;
  if (QGuiApplication::platformName() == "offscreen") ASSERT_TRUE(twoMonitors) << "the screens main() set up";
  struct Case {
    const char* name;
    bool detached;    // the view is in the detached window (on the first monitor)
    int mainMonitor;  // where the main window stands
    bool mainHidden;  // the main window is hidden to the tray before
    bool mainMaximised;
    bool mainAside;  // the main window is hidden while the picture is full screen
  };
  const Case cases[] = {
      {"docked in the main window", false, 0, false, false, true},
      {"docked, main window maximised", false, 0, false, true, true},
      {"detached, main window on the same monitor", true, 0, false, false, true},
      {"detached, main window on the other monitor", true, 1, false, false, false},
      {"detached, main window hidden to the tray", true, 0, true, false, false},
  };
  auto* popup = window->findChild<ui::video::VideoPopupWnd*>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mainMonitor > 0 && !twoMonitors) continue;
    // Set the scene: the main window on its monitor, the view where the case wants it.
    window->showNormal();
    window->move(monitor(c.mainMonitor).topLeft() + QPoint(40, 30));
    if (c.mainMaximised) window->showMaximized();
    QTest::qWait(50);
    ui::video::VideoPopupWnd* holder = nullptr;
    if (c.detached) {
      if (!view->popupMode())
        QTest::mouseClick(view->button(ui::video::ZemyoMusicVideoView::Detach), Qt::LeftButton);
      holder = qobject_cast<ui::video::VideoPopupWnd*>(view->window());
      ASSERT_NE(holder, nullptr);
      holder->move(monitor(0).topLeft() + QPoint(60, 60));
      ASSERT_TRUE(holder->isVisible());
    } else if (view->popupMode()) {
      QTest::mouseClick(popup ? popup->button(ui::video::VideoPopupWnd::Attach) : nullptr, Qt::LeftButton);
    }
    if (c.mainHidden) window->hide();
    QTest::qWait(50);
    ASSERT_EQ(view->popupMode(), c.detached);
    const QRect mainPlace = window->geometry();
    const bool mainShown = window->isVisible();
    shot(std::string("before-") + c.name);

    // Full screen: the picture alone on its monitor.
    QTest::mouseClick(c.detached ? holder->button(ui::video::VideoPopupWnd::FullScreen)
                                 : view->button(ui::video::ZemyoMusicVideoView::FullScreen),
                      Qt::LeftButton);
    ASSERT_TRUE(view->fullScreen());
    EXPECT_TRUE(view->isWindow());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), monitor(0));
    if (holder) EXPECT_FALSE(holder->isVisible()) << "the detached window it came from";
    EXPECT_EQ(window->isVisible(), mainShown && !c.mainAside);
    shot(std::string("full-") + c.name);

    // Esc ends it: the view is back where it was and every window as it was.
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_FALSE(view->fullScreen());
    EXPECT_EQ(window->isVisible(), mainShown);
    if (mainShown) {
      EXPECT_EQ(window->isMaximized(), c.mainMaximised);
      EXPECT_EQ(window->geometry(), mainPlace);
    }
    if (holder) {
      EXPECT_TRUE(holder->isVisible());
      EXPECT_EQ(holder->view(), view);
      EXPECT_EQ(view->window(), holder);
    } else {
      EXPECT_EQ(dock->view(), view);
      EXPECT_EQ(view->window(), window.get());
      EXPECT_TRUE(dock->isVisible());
      EXPECT_EQ(view->geometry().topLeft(), QPoint(0, 0)) << "placed in the video area again";
    }
    shot(std::string("after-") + c.name);
  }
}

// Closing a playing video while it is full screen ends full screen first: the main window is back.
TEST_F(VideoFullScreenTest, ClosingAFullScreenVideoBringsTheMainWindowBack) {
  openWithVideo();
  signIn();
  window->move(monitor(0).topLeft() + QPoint(40, 30));
  const QRect place = window->geometry();
  window->addVideosFromWeb("49000001", true);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  ASSERT_TRUE(waitFor([&] { return player.opened() && view->picture()->framesPainted() > 0; }, 20000))
      << logText();
  QTest::mouseClick(view->button(ui::video::ZemyoMusicVideoView::FullScreen), Qt::LeftButton);
  ASSERT_TRUE(view->fullScreen());
  ASSERT_FALSE(window->isVisible());
  const int painted = view->picture()->framesPainted();
  EXPECT_TRUE(waitFor([&] { return view->picture()->framesPainted() > painted; }, 5000))
      << "the video plays on";
  shot("full-playing");
  window->stopVideo();
  EXPECT_FALSE(player.opened());
  EXPECT_FALSE(view->fullScreen());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), place);
  EXPECT_FALSE(window->videoAreaShown()) << "the catalogue is back in the video area's place";
}

}  // namespace
}  // namespace windowtest

int main(int argc, char** argv) {
  // Two monitors side by side for the offscreen platform (under xcb the display's own).
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string config;
  if (!platform || std::string(platform) == "offscreen") {
    config =
        (std::filesystem::temp_directory_path() / ("zemyo-screens-" + std::to_string(::getpid()) + ".json"))
            .string();
    std::ofstream(config) << R"({"windowFrameMargins": false, "screens": [
      {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
      {"name": "right", "x": 1280, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (!config.empty()) std::filesystem::remove(config);
  return result;
}
