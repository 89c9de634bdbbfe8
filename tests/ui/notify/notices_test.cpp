// In-window notices: stacking, the same kind not repeated, closing, the three seconds, any thread.
#include "ui/notify/inner_toast.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <thread>

#include "ui/qt_test_app.h"

namespace {

class NoticesTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::qtApp();
    host = std::make_unique<QWidget>();
    host->resize(600, 400);
    host->show();
    board().setHost(host.get());
    board().repositionNotices(host->rect());
  }
  void TearDown() override {
    board().clearAll();
    QCoreApplication::processEvents();
    board().setHost(nullptr);
  }
  static NoticeBoard& board() { return NoticeBoard::instance(); }
  // How far above the bottom of the client area each living notice's top edge is.
  std::vector<int> offsets() const {
    std::vector<int> out;
    for (auto* t : board().notices()) out.push_back(host->height() - t->y());
    return out;
  }
  std::unique_ptr<QWidget> host;
};

TEST_F(NoticesTest, NoticesStackUpwardsAndTheNewestKindIsNotRepeated) {
  showNotice(1, "다음 재생할 곡이 없습니다.");
  showNotice(2, "second", "bold line", true);
  showNotice(3, "third");
  EXPECT_EQ(offsets(), (std::vector<int>{113, 177, 241}));
  showNotice(3, "third again");  // same kind as the newest: not shown
  EXPECT_EQ(board().notices().size(), 3u);
  showNotice(NoticeBoard::kAlwaysShow, "usage");
  showNotice(NoticeBoard::kAlwaysShow, "usage again");  // kind 99 always shows
  EXPECT_EQ(board().notices().size(), 5u);
  for (auto* t : board().notices()) EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(board().notices()[1]->secondLine(), "bold line");
  showNotice(5, "");  // an empty notice says nothing
  EXPECT_EQ(board().notices().size(), 5u);
}

TEST_F(NoticesTest, ACompactWindowShowsEveryNoticeSeventyPixelsAboveTheBottom) {
  host->resize(300, 300);
  board().repositionNotices(host->rect());
  showNotice(1, "a");
  showNotice(2, "b");
  EXPECT_EQ(offsets(), (std::vector<int>{70, 70}));
  EXPECT_EQ(board().notices()[0]->x(), 300 - 290);
  host->resize(600, 400);  // the window grows: the notices move with it
  board().repositionNotices(host->rect());
  EXPECT_EQ(offsets(), (std::vector<int>{113, 177}));
}

TEST_F(NoticesTest, ClosingTheNewestMakesThePreviousOneNewest) {
  showNotice(1, "a");
  showNotice(2, "b");
  QTest::mouseClick(board().notices()[1]->findChild<QAbstractButton*>(), Qt::LeftButton);
  ASSERT_EQ(board().notices().size(), 1u);
  EXPECT_EQ(board().stackCount(), 1);
  showNotice(1, "a again");  // kind 1 is the newest again
  EXPECT_EQ(board().notices().size(), 1u);
  showNotice(2, "b again");
  EXPECT_EQ(offsets(), (std::vector<int>{113, 177}));
}

TEST_F(NoticesTest, NoticesVanishAfterThreeSecondsAndTheStackStartsOver) {
  showNotice(1, "a");
  QTest::qWait(1000);
  showNotice(2, "b");
  EXPECT_EQ(board().stackCount(), 2);
  QTRY_COMPARE_WITH_TIMEOUT(board().notices().size(), 1u, 2500);  // the first went after its three seconds
  EXPECT_EQ(board().stackCount(), 2);
  QTRY_COMPARE_WITH_TIMEOUT(board().notices().size(), 0u, 1500);
  EXPECT_EQ(board().stackCount(), 0);
  showNotice(1, "again");
  EXPECT_EQ(offsets(), (std::vector<int>{113}));
}

TEST_F(NoticesTest, AnyThreadMayAskForANotice) {
  std::thread([] { showNotice(4, "from a worker"); }).join();
  EXPECT_TRUE(board().notices().empty());  // made on the window's thread, not the worker's
  QTRY_COMPARE_WITH_TIMEOUT(board().notices().size(), 1u, 1000);
  EXPECT_EQ(board().notices()[0]->thread(), host->thread());
}

TEST_F(NoticesTest, NoticesGoAwayWithTheirWindow) {
  showNotice(1, "a");
  host.reset();
  EXPECT_TRUE(board().notices().empty());
  showNotice(2, "no window");  // nothing to show it in
  EXPECT_TRUE(board().notices().empty());
}

}  // namespace
