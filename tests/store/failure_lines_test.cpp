// No database error reaches a caller: every operation catches it and writes its own log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "store_fixture.h"

namespace {

using storetest::picture;
using storetest::song;
using storetest::StoreTest;

using FailureLineTest = StoreTest;

// The song and the video are stored while the file is open, so the removal and update cases below
// have real items to pass. The database is then closed, and every case must return its failure
// value without throwing and log its own line ending in the closed-database error.
TEST_F(FailureLineTest, EveryOperationLogsItsOwnLineOnAClosedDatabase) {
  PlayItem* stored = db.addMusicItem(song("kept"));
  PlayItem* video = db.addVideoItem(song("video"));
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(video, nullptr);
  // The picture is set only on the item in memory, after the add, so that the image update case
  // has pixels to try to write.
  stored->albumImage_ = picture(70, 70, 1);
  db.close();
  db.signedIn_ = 1;

  // Every expected log line is the case's own text, then ", ", then this error text.
  const std::string closed = "error=CPPSQLITE_ERROR[1000]: Database not open";
  struct Case {
    const char* line;  // the text before ", error="
    // Each case is a closure that captures by reference, so every case works on the same db,
    // stored item and video item.
    std::function<void()> call;
  } cases[] = {
      {"DB changeUser", [&] { db.changeUser("kim"); }},
      {"DB changeUser2", [&] { db.changeUser("kim"); }},
      {"DB changeMemToken", [&] { db.changeMemToken("t"); }},
      {"DB getLastMusicItemOfUser", [&] { EXPECT_EQ(db.getLastMusicItemOfUser(), nullptr); }},
      {"DB setLastMusicItemOfUser", [&] { db.setLastMusicItemOfUser(stored); }},
      {"DB beginTransaction", [&] { EXPECT_FALSE(db.beginTransaction()); }},
      {"DB commitTransaction", [&] { EXPECT_FALSE(db.commitTransaction()); }},
      {"DB loadPlayList", [&] { db.loadPlayList(); }},
      {"DB addMusicItem, 1", [&] { EXPECT_EQ(db.addMusicItem(song("new")), nullptr); }},
      {"DB addMusicItem, 2",
       [&] {
         // The add with a picture logs under "DB addMusicItem, 2" rather than ", 1", so both lines
         // need their own case.
         auto item = song("new with picture");
         item->albumType_ = 1;
         item->albumImage_ = picture(70, 70, 2);
         EXPECT_EQ(db.addMusicItem(std::move(item)), nullptr);
       }},
      {"DB addVideoItem", [&] { EXPECT_EQ(db.addVideoItem(song("v")), nullptr); }},
      {"DB removeMusicItem", [&] { EXPECT_FALSE(db.removeMusicItem(stored)); }},
      {"DB removeVideoItem", [&] { EXPECT_FALSE(db.removeVideoItem(video)); }},
      {"DB removeAllMusicItem", [&] { EXPECT_FALSE(db.removeAllMusicItem()); }},
      {"DB removeMusicItemInDB", [&] { EXPECT_FALSE(db.removeMusicItemInDB(stored)); }},
      {"DB removeVideoItemInDB", [&] { EXPECT_FALSE(db.removeVideoItemInDB(video)); }},
      {"DB updateMusicItemOrderInDB", [&] { EXPECT_FALSE(db.updateMusicItemOrderInDB()); }},
      {"DB updateVideoItemOrderInDB", [&] { EXPECT_FALSE(db.updateVideoItemOrderInDB()); }},
      {"DB updateMusicItemImageInDB", [&] { EXPECT_FALSE(db.updateMusicItemImageInDB(stored)); }},
      {"DB updateMusicItemLylicsInDB", [&] { EXPECT_FALSE(db.updateMusicItemLylicsInDB(stored)); }},
      {"DB writePlayCount", [&] { db.addPlayCount(); }},
      {"DB addStatItem", [&] { EXPECT_FALSE(db.addStatItem("20", "U1")); }},
      {"DB makeStatData",
       [&] { EXPECT_EQ(db.makeStatData("20", "").rfind("memUno=&code=LAUNCH%5FMANUAL&dt=", 0), 0u); }},
      {"DB remove24StatItem", [&] { EXPECT_FALSE(db.remove24StatItem()); }},
      {"DB removeAllStatItem", [&] { EXPECT_FALSE(db.removeAllStatItem()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The log file is removed before each call, so a match can only come from that call's line and
    // not from an earlier case.
    std::filesystem::remove(dir.file("test.log"));
    EXPECT_NO_THROW(c.call());
    EXPECT_TRUE(log.contains(std::string(c.line) + ", " + closed)) << log.text();
  }
  // the lists are untouched by operations that failed
  EXPECT_EQ(db.playList_, std::vector<PlayItem*>{stored});
  // Failed removals must leave the in-memory lists as they were before the close: one song and one
  // video.
  EXPECT_EQ(db.videoList_, std::vector<PlayItem*>{video});
}

}  // namespace
