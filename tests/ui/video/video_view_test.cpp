// The video picture: aspect kept with black bands, pictures from another thread, a picture that
// comes before the previous one was drawn replaces it, and the last picture stays.
#include "ui/video/video_view.h"

#include <gtest/gtest.h>

#include <QTest>
#include <thread>
#include <vector>

#include "ui/qt_test_app.h"

namespace {

using ui::video::VideoView;

std::vector<std::uint8_t> solid(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = b, px[i + 1] = g, px[i + 2] = r, px[i + 3] = 0xFF;
  return px;
}

TEST(VideoViewTest, ThePictureKeepsItsAspectInsideBlackBands) {
  struct Case {
    QSize area, picture;
    QRect expected;
  } cases[] = {
      {{640, 480}, {1280, 720}, {0, 60, 640, 360}},   // bands above and below
      {{1000, 300}, {1280, 720}, {233, 0, 533, 300}},  // bands at the sides
      {{640, 360}, {640, 360}, {0, 0, 640, 360}},
      {{0, 0}, {640, 360}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VideoView::pictureRect(c.area, c.picture), c.expected) << c.area.width() << "x" << c.area.height();
}

TEST(VideoViewTest, PicturesFromThePipelineThreadAreDrawnWithBands) {
  testsupport::qtApp();
  VideoView view;
  view.resize(640, 480);
  view.show();
  const auto red = solid(1280, 720, 0, 0, 255);
  std::thread([&] {
    view.setFormat(1280, 720, 32, 0);
    view.drawFrame(red.data(), 1280, 720, 0);
  }).join();
  QTRY_COMPARE(view.framesPainted(), 1);
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(320, 240)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(320, 30)), QColor(Qt::black)) << "band above";
  EXPECT_EQ(QColor(shot.pixel(320, 450)), QColor(Qt::black)) << "band below";
  // Resizing redraws the same picture at the new size.
  view.resize(1000, 300);
  const QImage wide = view.grab().toImage();
  EXPECT_EQ(QColor(wide.pixel(500, 150)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(wide.pixel(100, 150)), QColor(Qt::black)) << "band at the side";
}

TEST(VideoViewTest, APictureThatCannotBeDrawnInTimeIsReplacedNotQueued) {
  testsupport::qtApp();
  VideoView view;
  view.resize(320, 180);
  view.show();
  // Ten pictures while the window thread is busy elsewhere: only the last is drawn.
  std::thread([&] {
    for (int i = 0; i < 10; ++i) {
      const auto px = solid(320, 180, 0, static_cast<std::uint8_t>(i * 20), 0);
      view.drawFrame(px.data(), 320, 180, static_cast<std::uint64_t>(i) * 3600);
    }
  }).join();
  QTRY_COMPARE(view.framesPainted(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.framesPainted(), 1);
  EXPECT_EQ(view.framesDropped(), 9);
  EXPECT_EQ(QColor(view.currentPicture().pixel(10, 10)), QColor(0, 180, 0));
  // The pipeline stops: the last picture stays for repainting.
  view.clear();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.currentPicture().isNull());
  view.reset();
  EXPECT_TRUE(view.currentPicture().isNull());
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(160, 90)), QColor(Qt::black));
}

TEST(VideoViewTest, ABrokenPictureIsIgnored) {
  testsupport::qtApp();
  VideoView view;
  view.drawFrame(nullptr, 320, 180, 0);
  std::uint8_t px[4] = {};
  view.drawFrame(px, 0, 180, 0);
  view.drawFrame(px, 100000, 1, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.framesPainted(), 0);
}

}  // namespace

// The video window playing a video through the video player: pictures reach the picture area and
// the control bar follows the position. With ZEMYO_VIDEO_SHOT set the window stays up that many
// seconds (for a screenshot under Xvfb).
#include <QApplication>
#include <QMouseEvent>
#include <QListWidget>
#include <cstdlib>

#include "media/videoplayer/dshow_player.h"
#include "media/test_videos.h"
#include "store/play_item.h"
#include "ui/video/video_window.h"
#include "ui/widgets/skin_slider.h"

namespace {

TEST(VideoWindowTest, AVideoPlaysInTheWindowWithItsControls) {
  testsupport::qtApp();
  soundlib::SoundLibrary library(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  library.init(-1, 44100, 0, 0);
  ui::video::VideoPopupWnd popup;
  auto* view = new ui::video::ZemyoMusicVideoView(&popup);
  popup.takeView(view);
  auto* side = new QListWidget(&popup);
  side->addItem(QStringLiteral("새벽 산책 (M/V)\n제묘 밴드  00:04"));
  side->addItem(QStringLiteral("Lantern Song (M/V)\nHarbour Lights  00:04"));
  popup.setSidePanel(side, 260);
  popup.resize(1040, 498);
  popup.setCaption(QStringLiteral("새벽 산책 (M/V) - 제묘 밴드"));
  view->setTitle(QStringLiteral("새벽 산책 (M/V)"), QStringLiteral("제묘 밴드"));
  popup.show();

  media::DShowPlayer player;
  player.setSoundLibrary(&library);
  player.setVideoSink(view->picture());
  PlayItem item;
  item.fileURI_ = testsupport::testVideo("mv_h264_aac");
  ASSERT_TRUE(player.open(&item));
  ASSERT_TRUE(player.start());
  view->controller()->setPlaying(true);
  QTRY_VERIFY_WITH_TIMEOUT(view->picture()->framesPainted() >= 25, 10000);
  view->controller()->setTimes(static_cast<int>(player.position() * 1000), player.duration());
  EXPECT_EQ(view->controller()->totalText(), QStringLiteral("/ 00:04"));
  EXPECT_TRUE(view->controller()->playingShown());
  EXPECT_EQ(popup.caption(), QStringLiteral("새벽 산책 (M/V) - 제묘 밴드"));
  // The picture is 640 x 360 inside the view's picture area, aspect kept.
  const QImage shot = view->picture()->grab().toImage();
  const QRect r = ui::video::VideoView::pictureRect(view->picture()->size(), {640, 360});
  EXPECT_NE(QColor(shot.pixel(r.center())), QColor(Qt::black));
  if (const char* hold = std::getenv("ZEMYO_VIDEO_SHOT")) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(hold));
    while (std::chrono::steady_clock::now() < until) {
      view->controller()->setTimes(static_cast<int>(player.position() * 1000), player.duration());
      QTest::qWait(100);
    }
  }
  player.setVideoSink(nullptr);
  player.close();
}

}  // namespace

namespace {

// A mouse move as the window system delivers it to a widget (no button held).
void moveOver(QWidget* w, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

// Full screen, the control bar lies over the picture: it shows when the mouse moves, goes with
// the pointer once the mouse rests, stays while the mouse is on it, and the view comes back to
// its window with the bar under the picture again.
TEST(VideoWindowTest, FullScreenShowsTheControlsWhileTheMouseMoves) {
  testsupport::qtApp();
  QWidget host;
  host.resize(640, 400);
  auto* view = new ui::video::ZemyoMusicVideoView(&host);
  view->setGeometry(0, 0, 640, 400);
  host.show();
  view->setOverlayIdleMs(150);
  const QRect docked = view->picture()->geometry();
  view->toggleFullScreen();
  ASSERT_TRUE(view->fullScreen());
  EXPECT_TRUE(view->overlayShown()) << "the bar shows on entering";
  EXPECT_EQ(view->picture()->geometry().bottom(), view->rect().bottom()) << "the picture reaches the screen's foot";
  QTRY_VERIFY_WITH_TIMEOUT(!view->overlayShown(), 3000);
  EXPECT_EQ(view->picture()->cursor().shape(), Qt::BlankCursor) << "the pointer goes with it";
  moveOver(view->picture(), QPoint(100, 100));
  EXPECT_TRUE(view->overlayShown()) << "a move brings it back";
  EXPECT_NE(view->picture()->cursor().shape(), Qt::BlankCursor);
  QTRY_VERIFY_WITH_TIMEOUT(!view->overlayShown(), 3000);
  // The mouse on the bar keeps it.
  moveOver(view->picture(), QPoint(120, 120));
  moveOver(view->controller(), QPoint(50, 20));
  QTest::qWait(400);
  EXPECT_TRUE(view->overlayShown());
  view->toggleFullScreen();
  EXPECT_FALSE(view->fullScreen());
  EXPECT_EQ(view->parentWidget(), &host);
  EXPECT_TRUE(view->overlayShown());
  EXPECT_EQ(view->picture()->geometry(), docked) << "the bar is under the picture again";
}

}  // namespace

namespace {

// The detached window has no frame of the window system's: its own edges resize it, its caption
// band moves it, and a double click there maximises it and brings it back. (The offscreen platform
// offers no system move or resize, so the window's own handling is what runs here.)
TEST(VideoPopupTest, EdgesResizeCaptionMovesAndDoubleClickMaximises) {
  testsupport::qtApp();
  using Popup = ui::video::VideoPopupWnd;
  struct Case {
    const char* name;
    QPoint grab;   // where the mouse is pressed, from the window's size
    QPoint drag;   // how far it moves
    QRect expect;  // the geometry after, from the one before
  };
  const QRect start(100, 100, 780, 498);
  const int e = Popup::kResizeEdge;
  const Case cases[] = {
      {"bottom-right corner grows both ways",
       {start.width() - 2, start.height() - 2},
       {100, 50},
       QRect(100, 100, 880, 548)},
      {"left edge, the right edge stays", {1, 200}, {-60, 0}, QRect(40, 100, 840, 498)},
      {"top edge never past the smallest size",
       {300, 1},
       {0, 400},
       QRect(100, 598 - Popup().minimumHeight(), 780, Popup().minimumHeight())},
      {"caption band moves it", {200, 15}, {30, 40}, QRect(130, 140, 780, 498)},
      {"inside the content nothing happens", {e + 50, 200}, {30, 40}, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Popup popup;
    popup.setGeometry(start);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    QTest::mousePress(&popup, Qt::LeftButton, {}, c.grab);
    QTest::mouseMove(&popup, c.grab + c.drag);
    QTest::mouseRelease(&popup, Qt::LeftButton, {}, c.grab + c.drag);
    EXPECT_EQ(popup.geometry(), c.expect);
  }

  Popup popup;
  popup.setGeometry(start);
  popup.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
  // The pointer tells the edges.
  QTest::mouseMove(&popup, QPoint(1, 1));
  EXPECT_EQ(popup.cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mouseMove(&popup, QPoint(start.width() - 1, 250));
  EXPECT_EQ(popup.cursor().shape(), Qt::SizeHorCursor);
  QTest::mouseMove(&popup, QPoint(200, 16));
  EXPECT_EQ(popup.cursor().shape(), Qt::ArrowCursor) << "over the caption";
  QTest::mouseMove(&popup, QPoint(1, 300));
  auto* content = new QWidget;
  content->setParent(&popup);
  content->setGeometry(e, 40, 300, 300);
  content->show();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(content, &enter);
  EXPECT_EQ(content->cursor().shape(), Qt::ArrowCursor) << "the content does not keep an edge's cursor";
  QTest::mouseDClick(&popup, Qt::LeftButton, {}, QPoint(200, 16));
  EXPECT_TRUE(popup.isMaximized());
  EXPECT_EQ(popup.edgesAt(QPoint(1, 1)), Qt::Edges()) << "a maximised window has no edges to pull";
  QTest::mouseDClick(&popup, Qt::LeftButton, {}, QPoint(200, 16));
  EXPECT_FALSE(popup.isMaximized());
}

}  // namespace
