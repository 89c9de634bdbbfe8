// Songs from the page into the play list.
#include "core_fixture.h"

using namespace coretest;

using CatalogueTest = CoreTest;

// addMusicFromWeb with a semicolon list adds the songs in list order and returns the first; the
// song details come from the reference service.
TEST_F(CatalogueTest, PageCommandAddsRowsInOneTransaction) {
  auto* first = core->addMusicFromWeb("30000001;30000005;30000003", false);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(db.playList_.size(), 3u);
  EXPECT_EQ(first, db.playList_[0]);
  EXPECT_EQ(db.playList_[0]->title_, "새벽 산책");
  EXPECT_EQ(db.playList_[0]->albumName_, "첫 번째 아침");
  EXPECT_EQ(db.playList_[0]->totalTime_, 95);
  EXPECT_EQ(db.playList_[1]->adultYN_, PlayItem::kAdultOnly);
  EXPECT_EQ(db.playList_[2]->mediaId_, "30000003");
  // All three rows went in through one transaction that is already closed, and the wait cursor was
  // shown once around the whole batch.
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(window.events(), (std::vector<std::string>{"wait:on", "wait:off"}));
  EXPECT_TRUE(engine.calls.empty());  // "32" only adds

  // The rows are in the database, in order.
  db.close();
  // Reopening reloads the play list from the file, which proves the rows were committed and not
  // just kept in memory.
  ASSERT_TRUE(db.initialize(dbPath));
  ASSERT_EQ(db.playList_.size(), 3u);
  EXPECT_EQ(db.playList_[2]->title_, "Paper Boats");
}

TEST_F(CatalogueTest, PlayCommandPlaysTheFirstAddedSong) {
  signIn("demo");
  ASSERT_TRUE(core->calledFromWeb("31", "30000003;30000002"));
  EXPECT_TRUE(logHas("calledFromWeb playMusic"));
  ASSERT_EQ(db.playList_.size(), 2u);
  EXPECT_EQ(engine.opened, db.playList_[0]);
  EXPECT_EQ(engine.calls.back(), "start");
}

TEST_F(CatalogueTest, FullPlayListRefusesBeforeAnyRequest) {
  // One transaction around the 1000 fillers makes them a single commit instead of 1000.
  ASSERT_TRUE(db.beginTransaction());
  for (int i = 0; i < 1000; ++i) {
    auto item = std::make_unique<PlayItem>();
    item->mediaId_ = std::to_string(40000000 + i);
    item->title_ = "filler";
    ASSERT_NE(db.addMusicItem(std::move(item)), nullptr);
  }
  ASSERT_TRUE(db.commitTransaction());
  // With the list full, the add is refused with the limit message before the song-list request is
  // sent.
  EXPECT_EQ(core->addMusicFromWeb("30000001", true), nullptr);
  EXPECT_EQ(window.messages(), std::vector<std::string>{
                                   "재생목록에는 1000곡까지 담을 수 있습니다.\n초과되는 곡은 재생목록에 추가되지 않습니다."});
  EXPECT_EQ(requestCount(kSongList), 0u);
  EXPECT_EQ(db.playList_.size(), 1000u);
}

TEST_F(CatalogueTest, BatchStopsAtTheLimitAndKeepsWhatWasAdded) {
  ASSERT_TRUE(db.beginTransaction());
  for (int i = 0; i < 999; ++i) {
    auto item = std::make_unique<PlayItem>();
    item->mediaId_ = std::to_string(40000000 + i);
    ASSERT_NE(db.addMusicItem(std::move(item)), nullptr);
  }
  ASSERT_TRUE(db.commitTransaction());
  // 999 rows leave room for one: the first song is added, and the second is refused with one
  // message.
  auto* first = core->addMusicFromWeb("30000001;30000002", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mediaId_, "30000001");
  EXPECT_EQ(db.playList_.size(), 1000u);
  EXPECT_EQ(window.messages().size(), 1u);
}

TEST_F(CatalogueTest, WithdrawnSongsAddNothing) {
  EXPECT_EQ(core->addMusicFromWeb("30000025", false), nullptr);
  EXPECT_EQ(window.messages(), std::vector<std::string>{"권리사의 요청으로 듣기가 불가능합니다."});
  EXPECT_TRUE(db.playList_.empty());
}

// With duplicates off, the song already in the list is returned instead of a new copy; with them
// on, a second row is added.
TEST_F(CatalogueTest, DuplicatesFollowTheSetting) {
  add("30000001");
  Global::instance().allowDuplication_ = false;
  auto* again = core->requestSongList("30000001");
  EXPECT_EQ(again, db.playList_[0]);  // the song already there is the result
  EXPECT_EQ(db.playList_.size(), 1u);
  Global::instance().allowDuplication_ = true;
  core->requestSongList("30000001");
  EXPECT_EQ(db.playList_.size(), 2u);
}
