// The play list model and view over a real store file: orders (sort keys, drag moves,
// duplicates), selection shared with the queue, check-box clicks, the album name rule, and a
// list of 1,000 songs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "audio/playqueue/play_queue_event.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"
#include "ui/menus/album_panel.h"
#include "ui/playlist/play_list_model.h"
#include "ui/playlist/play_list_view.h"
#include "ui/playlist/queue_song_list.h"

namespace {

using ui::playlist::PlayListModel;
using ui::playlist::SortKey;

struct Notices : playqueue::PlayQueueEvent {
  std::vector<std::string> shown, stops;
  void showNotice(const std::string& t) override { shown.push_back(t); }
  void stopForNoSong(const std::string& a) override { stops.push_back(a); }
};

class PlayListTest : public ::testing::Test {
protected:
  void SetUp() override {
    Global::instance().load(dir.file("zemyomusic.ini"), dir.path());
    Global::instance().allowDuplication_ = true;
    Global::instance().playAddType_ = Global::AddLast;
    Global::instance().random_ = false;
    ASSERT_TRUE(store::openOrRecover(db, dir.file("zemyomusic.dat"), nullptr));
    model = std::make_unique<PlayListModel>(db, Global::instance(), notices);
    songs = std::make_unique<ui::playlist::QueueSongList>(*model);
  }
  void TearDown() override {
    songs.reset();
    model.reset();
    db.close();
  }
  // Adds catalogue rows "id:title:artist".
  void add(const std::vector<std::string>& rows) {
    std::vector<net::api::SongRow> in;
    for (const auto& r : rows) {
      net::api::SongRow row;
      const auto a = r.find(':'), b = r.rfind(':');
      row.songId = r.substr(0, a);
      row.song = r.substr(a + 1, b - a - 1);
      row.artist = r.substr(b + 1);
      row.duration = "60";
      in.push_back(row);
    }
    songs->addSongRows(in);
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (PlayItem* p : model->queue().order()) out.push_back(p->title_);
    return out;
  }
  // The view over the model, on screen.
  void showView(ui::playlist::PlayListView& view, QSize size = {300, 200}) {
    view.setPlayListModel(model.get());
    view.resize(size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  std::vector<std::string> storedTitles() {
    CppSQLite3DB again;
    db.close();
    EXPECT_TRUE(store::openOrRecover(again, dir.file("zemyomusic.dat"), nullptr));
    std::vector<std::string> out;
    for (PlayItem* p : again.playList_) out.push_back(p->title_);
    again.close();
    EXPECT_TRUE(store::openOrRecover(db, dir.file("zemyomusic.dat"), nullptr));
    // Reopening made new items: the queue takes them up.
    model->queue().loadFromStore();
    return out;
  }

  testsupport::TempDir dir;
  CppSQLite3DB db;
  Notices notices;
  std::unique_ptr<PlayListModel> model;
  std::unique_ptr<ui::playlist::QueueSongList> songs;
};

TEST_F(PlayListTest, SortKeysOrderTheListAndKeepEqualKeysInPlace) {
  add({"1:banana:Zed", "2:Apple:amy", "3:apple:Bob", "4:Cherry:amy"});
  struct Case {
    SortKey key;
    std::vector<std::string> expected;
  } cases[] = {
      {SortKey::TitleAscending, {"Apple", "apple", "banana", "Cherry"}},  // case-blind, stable
      {SortKey::TitleDescending, {"Cherry", "banana", "Apple", "apple"}},
      // Equal artists keep the order the list had before (here: by title, descending).
      {SortKey::ArtistAscending, {"Cherry", "Apple", "apple", "banana"}},
      {SortKey::ArtistDescending, {"banana", "apple", "Cherry", "Apple"}},
      {SortKey::AddedDescending, {"Cherry", "apple", "Apple", "banana"}},
      {SortKey::AddedAscending, {"banana", "Apple", "apple", "Cherry"}},
  };
  for (const auto& c : cases) {
    model->sort(c.key);
    EXPECT_EQ(titles(), c.expected) << int(c.key);
    EXPECT_EQ(model->rowCount(), 4);
  }
  // The order is the store's too: it comes back after a restart.
  model->sort(SortKey::TitleDescending);
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Cherry", "banana", "Apple", "apple"}));
}

TEST_F(PlayListTest, SortingKeepsTheCurrentSong) {
  add({"1:b:x", "2:a:x", "3:c:x"});
  PlayItem* playing = model->queue().order()[0];
  model->queue().songStarted(playing);
  model->sort(SortKey::TitleAscending);
  EXPECT_EQ(model->queue().current(), playing);
  // "Next" walks the new order from the song that plays.
  EXPECT_EQ(model->queue().next()->title_, "c");
}

TEST_F(PlayListTest, DroppedRowsMoveBeforeTheTargetRowInTheirOrder) {
  add({"1:a:x", "2:b:x", "3:c:x", "4:d:x", "5:e:x"});
  QSignalSpy moved(model.get(), &PlayListModel::songMoved);
  // Rows 3 and 0 dragged (in any order) onto row 2: they keep their own order.
  QModelIndexList dragged{model->index(3), model->index(0)};
  std::unique_ptr<QMimeData> mime(model->mimeData(dragged));
  EXPECT_FALSE(model->dropMimeData(mime.get(), Qt::MoveAction, 2, 0, {}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a", "d", "c", "e"}));
  EXPECT_EQ(moved.count(), 0);
  // One row to the end (row -1): the single-song move is announced.
  std::unique_ptr<QMimeData> one(model->mimeData({model->index(0)}));
  model->dropMimeData(one.get(), Qt::MoveAction, -1, 0, {});
  EXPECT_EQ(titles(), (std::vector<std::string>{"a", "d", "c", "e", "b"}));
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(storedTitles(), titles());
}

TEST_F(PlayListTest, MalformedDropDataMovesNothing) {
  add({"1:a:x", "2:b:x"});
  QMimeData junk;
  junk.setData(QString::fromLatin1(PlayListModel::kRowsMime), QByteArray("\x00\x00\x00\x63\x7f\xff", 6));
  model->dropMimeData(&junk, Qt::MoveAction, 0, 0, {});
  EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PlayListTest, DuplicatesGoInOneStepKeepingTheFirstOfEach) {
  add({"1:a:x", "2:b:x", "1:a again:x", "3:c:x", "2:b again:x", "1:a third:x"});
  model->queue().setSearchText("c");  // a filter does not hide duplicates from the removal
  EXPECT_EQ(model->removeDuplicates(), 3);
  EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(storedTitles(), titles());
  EXPECT_EQ(model->removeDuplicates(), 0);
}

TEST_F(PlayListTest, ViewSelectionIsTheQueueSelectionAndCheckBoxesToggleOneRow) {
  add({"1:a:x", "2:b:x", "3:c:x"});
  ui::playlist::PlayListView view;
  showView(view);
  auto rowPoint = [&](int row, int x) { return QPoint(x, view.visualRect(model->index(row)).center().y()); };
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(0, 150));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(2, 15));  // row 2's check box
  ASSERT_EQ(model->queue().selection().size(), 2u);
  EXPECT_EQ(model->queue().selection()[1]->title_, "c");
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(0, 15));
  ASSERT_EQ(model->queue().selection().size(), 1u);
  EXPECT_EQ(model->queue().selection()[0]->title_, "c");
  // Deleting through the queue keeps the view in step.
  model->queue().removeSelected(false);
  EXPECT_EQ(model->rowCount(), 2);
  view.toggleSelectAll();
  EXPECT_TRUE(view.allSelected());
  EXPECT_EQ(model->queue().selection().size(), 2u);
  view.toggleSelectAll();
  EXPECT_TRUE(model->queue().selection().empty());
}

TEST_F(PlayListTest, DoubleClickAsksToPlayThatSong) {
  add({"1:a:x", "2:b:x"});
  ui::playlist::PlayListView view;
  showView(view);
  QSignalSpy play(&view, &ui::playlist::PlayListView::playRequested);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model->index(1)).center());
  ASSERT_EQ(play.count(), 1);
  EXPECT_EQ(static_cast<PlayItem*>(play[0][0].value<PlayItem*>())->title_, "b");
}

TEST_F(PlayListTest, AThousandSongsLoadAndScrollToTheEnd) {
  {
    db.beginTransaction();
    for (int i = 0; i < 1000; ++i) {
      auto item = std::make_unique<PlayItem>();
      item->mediaId_ = std::to_string(40000000 + i);
      item->title_ = "Song " + std::to_string(i);
      item->artist_ = "Artist";
      item->status_ = PlayItem::kStatusNormal;
      db.addMusicItem(std::move(item));
    }
    db.commitTransaction();
  }
  model->queue().loadFromStore();
  ui::playlist::PlayListView view;
  showView(view, {300, 600});
  EXPECT_EQ(model->rowCount(), 1000);
  view.scrollToBottom();
  QApplication::processEvents();
  EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(model->index(999))));
  // The 1,001st song is refused with the limit notice.
  add({"9:extra:x"});
  EXPECT_EQ(model->rowCount(), 1000);
  ASSERT_FALSE(notices.shown.empty());
  EXPECT_NE(notices.shown.back().find("1000"), std::string::npos);
}

// Records the regions the viewport is asked to paint.
struct PaintLog : QObject {
  std::vector<QRect> rects;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->region().boundingRect());
    return false;
  }
};

TEST_F(PlayListTest, ThePlayingBarsStepOnReportsAndRepaintOnlyTheirStrip) {
  add({"1:a:x", "2:b:x", "3:c:x"});
  ui::playlist::PlayListView view;
  showView(view);
  model->setPlaying(model->itemAt(1), true);
  view.selectionModel()->select(model->index(1), QItemSelectionModel::Select);
  PaintLog log;
  view.viewport()->installEventFilter(&log);
  QApplication::processEvents();
  const QRect strip = ui::playlist::PlayListDelegate::barsStrip(view.visualRect(model->index(1)));
  auto paintsAfterStep = [&] {
    log.rects.clear();
    view.stepBars();
    QApplication::processEvents();
    return log.rects;
  };
  // Not animating (paused): nothing is painted.
  EXPECT_TRUE(paintsAfterStep().empty());
  view.setAnimating(true);
  ASSERT_EQ(paintsAfterStep(), std::vector<QRect>{strip});
  // The strip painted alone looks exactly as the whole row painted afresh (a selected playing row).
  const QImage shown = view.screen()->grabWindow(view.winId()).toImage();
  const QImage whole = view.grab().toImage();
  const QPoint at = view.viewport()->mapTo(&view, strip.topLeft());
  EXPECT_EQ(shown.copy(QRect(at, strip.size())), whole.copy(QRect(at, strip.size())));
  // The next report, 150 ms on, leaves the bars as they are; one 300 ms after the change moves them.
  EXPECT_TRUE(paintsAfterStep().empty());
  QTest::qWait(300);
  EXPECT_EQ(paintsAfterStep().size(), 1u);
  // A hidden list paints nothing.
  view.hide();
  QTest::qWait(300);
  EXPECT_TRUE(paintsAfterStep().empty());
}

TEST(AlbumName, ANameInUseGetsTheFirstFreeNumber) {
  const QStringList titles{QStringLiteral("여름"), QStringLiteral("여름 (1)"), QStringLiteral("2026-01-01 10:00:00")};
  struct Case {
    QString name, expected;
  } cases[] = {
      {QStringLiteral("겨울"), QStringLiteral("겨울")},
      {QStringLiteral("여름"), QStringLiteral("여름 (2)")},
      {QStringLiteral(""), QStringLiteral("2026-01-01 10:00:00 (1)")},
      {QStringLiteral("  "), QStringLiteral("2026-01-01 10:00:00 (1)")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::menus::uniqueAlbumName(c.name, titles, QStringLiteral("2026-01-01 10:00:00")), c.expected)
        << c.name.toStdString();
}

}  // namespace

Q_DECLARE_METATYPE(PlayItem*)

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
