// The rows a list view shows, the search filter, selection and removal.
#include "audio/playqueue/play_queue_notices.h"
#include "play_queue_fixture.h"

namespace {

using pqtest::QueueTest;
using namespace playqueue;

// Joins the media IDs of the rows now shown as "A,B*,C", marking selected rows with "*"; an empty
// row list gives "", which the no-match case expects.
std::string rowNames(const PlayQueue& q) {
  std::string out;
  for (const auto& r : q.rows()) out += (out.empty() ? "" : ",") + r.item->mediaId_ + (r.selected ? "*" : "");
  return out;
}

// Matching ignores case and looks at both title and artist: "spring" finds A by its title and B by
// its artist "SPRINGFIELD", "SPRING DAY" finds only A, "봄" matches a Hangul title, and an empty
// text shows every row.
TEST_F(QueueTest, SearchTextFiltersByTitleOrArtist) {
  auto list = songs({"A", "B", "C"});
  list[0].song = "Spring Day";
  list[1].artist = "SPRINGFIELD";
  list[2].song = "봄날";
  queue->addSongs(list);
  struct Case {
    const char* text;
    const char* rows;
  } cases[] = {{"", "A,B,C"}, {"spring", "A,B"}, {"SPRING DAY", "A"}, {"봄", "C"}, {"zzz", ""}};
  for (const auto& c : cases) {
    queue->setSearchText(c.text);
    EXPECT_EQ(rowNames(*queue), c.rows) << c.text;
  }
  // Rows follow the queue while a filter is set.
  queue->setSearchText("spring");
  // "D" is titled "Springtime", so it passes the filter set just before and joins the rows at
  // once, while order() still counts all four songs.
  auto more = songs({"D"});
  more[0].song = "Springtime";
  queue->addSongs(more);
  EXPECT_EQ(rowNames(*queue), "A,B,D");
  EXPECT_EQ(queue->order().size(), 4u);
}

// Rows 1 and 3 hold B and D, so both are removed together. The count text becomes "(2)", no
// transaction is left open, and a second connection reading the same file sees A,C.
TEST_F(QueueTest, SelectedSongsGoInOneTransaction) {
  queue->addSongs(songs({"A", "B", "C", "D"}));
  queue->setRowSelected(1, true);
  queue->setRowSelected(3, true);
  EXPECT_EQ(rowNames(*queue), "A,B*,C,D*");
  ASSERT_TRUE(queue->removeSelected(false));
  EXPECT_EQ(rowNames(*queue), "A,C");
  EXPECT_EQ(window.count, "(2)");
  EXPECT_FALSE(db.inTransaction());
  CppSQLite3DB again;
  ASSERT_TRUE(again.initialize(path));
  EXPECT_EQ(names(again.playList_), "A,C");
}

// With nothing selected, removeSelected(false) refuses and shows the notice, while
// removeSelected(true) falls back to the cursor row. Removing C at row 2 leaves two rows, so the
// cursor is pulled back to row 1. Once the list is empty, the count text is cleared, the cursor is
// -1, and even the cursor fallback refuses with the notice.
TEST_F(QueueTest, WithoutSelectionTheCursorRowOrANotice) {
  queue->addSongs(songs({"A", "B", "C"}));
  queue->setCursor(2);
  EXPECT_FALSE(queue->removeSelected(false));
  EXPECT_EQ(window.notices, std::vector<std::string>{kSelectSongNotice});
  EXPECT_EQ(order(), "A,B,C");
  ASSERT_TRUE(queue->removeSelected(true));
  EXPECT_EQ(order(), "A,B");
  EXPECT_EQ(queue->cursor(), 1) << "the cursor moves back inside the rows";
  queue->setCursor(0);
  queue->removeSelected(true);
  queue->removeSelected(true);
  EXPECT_EQ(window.count, "") << "empty list: no count";
  EXPECT_EQ(queue->cursor(), -1);
  EXPECT_FALSE(queue->removeSelected(true));
  EXPECT_EQ(window.notices.back(), kSelectSongNotice);
}

// The selection is kept per song, not per row index. C stays marked after D is appended, and after
// filtering it is still the one selected song, now at row 0.
TEST_F(QueueTest, SelectionSurvivesRebuildsAndFilters) {
  queue->addSongs(songs({"A", "B", "C"}));
  queue->setRowSelected(2, true);
  queue->addSongs(songs({"D"}));
  EXPECT_EQ(rowNames(*queue), "A,B,C*,D");
  queue->setSearchText("Song C");
  EXPECT_EQ(rowNames(*queue), "C*");
  EXPECT_EQ(names(queue->selection()), "C");
}

// A fresh connection and a second queue with its own window load the stored list in its stored
// order, and the count "(3)" goes to that second window.
TEST_F(QueueTest, LoadsTheStoredListInItsOrder) {
  queue->addSongs(songs({"A", "B", "C"}));
  CppSQLite3DB again;
  ASSERT_TRUE(again.initialize(path));
  pqtest::RecordingWindow otherWindow;
  PlayQueue loaded(again, settings, otherWindow);
  loaded.loadFromStore();
  EXPECT_EQ(names(loaded.order()), "A,B,C");
  EXPECT_EQ(otherWindow.count, "(3)");
}

// A Videos queue writes to videoList_ and leaves playList_ untouched. With one video and no
// repeat, the end of the video returns nothing and shows the video notice, and previousCommand
// wraps around to the same video.
TEST(VideoQueue, UsesTheVideoListAndTexts) {
  testsupport::TempDir dir;
  CppSQLite3DB db;
  ASSERT_TRUE(store::openOrRecover(db, dir.file("zemyomusic.dat"), nullptr));
  Global settings;
  settings.repeat_ = Global::RepeatNone;
  pqtest::RecordingWindow window;
  PlayQueue videos(db, settings, window, PlayQueue::Kind::Videos);
  SongListEntry e;
  e.songId = "V1";
  e.song = "Video";
  PlayItem* v = videos.addSongs({e});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(db.videoList_.size(), 1u);
  EXPECT_TRUE(db.playList_.empty());
  videos.setStreamActive(true);
  videos.songStarted(v);
  EXPECT_EQ(videos.songEnded(), nullptr);
  EXPECT_EQ(window.notices.back(), kNoNextVideoNotice);
  EXPECT_EQ(videos.previousCommand(), v) << "wraps to the last, which is itself";
  // Starting a song selects its row, as StartingASongRecordsItAndShowsItsRow checks. Without this
  // clear, removeSelected would remove v instead of showing the notice.
  videos.clearSelection();
  EXPECT_FALSE(videos.removeSelected(false));
  EXPECT_EQ(window.notices.back(), kSelectVideoNotice);
}

}  // namespace
