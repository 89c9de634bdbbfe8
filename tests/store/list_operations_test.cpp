// The play list and the video list as they are written to and read back from a real file.
#include <gtest/gtest.h>

#include "store/cppsqlite3_blob_text.h"
#include "store_fixture.h"

namespace {

using storetest::exec;
using storetest::picture;
using storetest::Row;
using storetest::rows;
using storetest::song;
using storetest::StoreTest;
using storetest::value;

using ListTest = StoreTest;

// Encodes a picture's pixel bytes with the same text encoding the store uses, so a test can
// compare the AlbumImage column with it or put it into SQL by hand.
std::string encodedText(const PlayPicture& p) {
  auto text = CppSQLite3BlobText::encode(p.pixels.data(), p.pixels.size());
  return std::string(text.begin(), text.end());
}

// A fresh table gives the first row Play_Id 1, and position_ is the item's index in playList_.
// Without a picture the row gets AlbumType 0 and colour 6774621, not the 123 that was set.
TEST_F(ListTest, SongWithoutPictureIsStoredWithTheFixedValues) {
  auto item = song("Title", "S100");
  item->albumColor_ = 123;  // ignored without a picture
  PlayItem* stored = db.addMusicItem(std::move(item));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(db.playList_, std::vector<PlayItem*>{stored});
  EXPECT_EQ(stored->dbId_, 1);
  EXPECT_EQ(stored->position_, 0);
  EXPECT_EQ(
      rows(path,
           "select User_Id,MediaId,Type,Status,OrderNo,AlbumId,AlbumType,AlbumColor,AlbumName,AlbumURI,"
           "AlbumThumb,AlbumImage,Title,ArtistId,Artist,CDNo,TrackNo,Lylics,RealLylics,TotalTime,WebURI,"
           "FileURI,AdultYN,Reserved1,Reserved2,Reserved3 from TB_PlayList"),
      (std::vector<Row>{{"1",      "S100",    "0",
                         "10",     "1",       "A1",
                         "0",      "6774621", "album",
                         "<null>", "<null>",  "<null>",
                         "Title",  "R1",      "artist of Title",
                         "1",      "2",       "<null>",
                         "<null>", "215",     "http://web/S100",
                         "",       "0",       "0",
                         "0",      "<null>"}}));
  // creation and change times are local time texts
  const auto times = rows(path, "select CreateDate, UpdateDate, datetime(CreateDate) from TB_PlayList");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0][0].size(), 19u);
  // SQLite's datetime() gives back a text that is already in its own canonical form unchanged. So
  // equality, together with the length of 19, shows the stored text is exactly YYYY-MM-DD
  // HH:MM:SS.
  EXPECT_EQ(times[0][0], times[0][2]);  // already in the form YYYY-MM-DD HH:MM:SS
  // On insert the change time is the same text as the creation time.
  EXPECT_EQ(times[0][1], times[0][0]);
}

TEST_F(ListTest, SongPictureIsStoredInTheTextEncodingAndLoadedBack) {
  auto item = song("With picture", "S1");
  item->albumType_ = 1;
  item->albumColor_ = 0x102030;
  item->albumImage_ = picture(70, 70, 3);
  // The picture is copied before the item is moved into the store, so it can be compared
  // afterwards.
  const PlayPicture original = item->albumImage_;
  PlayItem* stored = db.addMusicItem(std::move(item));
  ASSERT_NE(stored, nullptr);
  // typeof gives "text": the picture is kept as encoded text, never as a blob, and that text must
  // match encodedText byte for byte.
  EXPECT_EQ(rows(path, "select AlbumType, AlbumColor, typeof(AlbumImage) from TB_PlayList"),
            (std::vector<Row>{{"1", std::to_string(0x102030), "text"}}));
  EXPECT_EQ(value(path, "select AlbumImage from TB_PlayList"), encodedText(original));

  // After reopening, the values come from the file through decoding, not from the item written
  // earlier.
  reopen();
  ASSERT_EQ(db.playList_.size(), 1u);
  const PlayItem& loaded = *db.playList_[0];
  EXPECT_EQ(loaded.albumType_, 1);
  EXPECT_EQ(loaded.albumColor_, 0x102030u);
  EXPECT_EQ(loaded.albumImage_.width, 70);
  EXPECT_EQ(loaded.albumImage_.height, 70);
  EXPECT_EQ(loaded.albumImage_.pixels, original.pixels);
}

// A 64x64 picture is not an accepted size. The item loses its image, and the row is written as if
// it had no picture: type 0 and the default colour, not 99.
TEST_F(ListTest, PictureOfTheWrongSizeIsNotStored) {
  auto item = song("Odd picture", "S2");
  item->albumType_ = 1;
  item->albumColor_ = 99;
  item->albumImage_ = picture(64, 64, 1);
  PlayItem* stored = db.addMusicItem(std::move(item));
  ASSERT_NE(stored, nullptr);
  EXPECT_FALSE(stored->hasImage());
  EXPECT_TRUE(stored->albumImage_.empty());
  EXPECT_EQ(rows(path, "select AlbumType, AlbumColor, AlbumImage from TB_PlayList"),
            (std::vector<Row>{{"0", "6774621", "<null>"}}));
}

// A video takes a 124x70 still and a 71x40 thumbnail. A new row gets Status 10 and OrderNo 1, like
// a new song.
TEST_F(ListTest, VideoWithStillAndThumbnailRoundTrips) {
  auto item = song("Video", "V1");
  item->songId_ = "S9";
  item->song_ = "the song";
  item->albumType_ = 1;
  item->albumColor_ = 77;
  item->albumImage_ = picture(124, 70, 1);
  item->albumThumb_ = picture(71, 40, 2);
  const auto still = item->albumImage_.pixels, thumb = item->albumThumb_.pixels;
  ASSERT_NE(db.addVideoItem(std::move(item)), nullptr);
  EXPECT_EQ(rows(path, "select SongId, Song, AlbumType, AlbumColor, OrderNo, Status from TB_VideoList"),
            (std::vector<Row>{{"S9", "the song", "1", "77", "1", "10"}}));

  reopen();
  ASSERT_EQ(db.videoList_.size(), 1u);
  const PlayItem& loaded = *db.videoList_[0];
  EXPECT_EQ(loaded.songId_, "S9");
  EXPECT_EQ(loaded.song_, "the song");
  EXPECT_EQ(loaded.albumType_, 1);
  EXPECT_EQ(loaded.albumImage_.pixels, still);
  EXPECT_EQ(loaded.albumThumb_.pixels, thumb);
  EXPECT_EQ(loaded.albumThumb_.width, 71);
  // hasVideoItem finds the item that was loaded from the file in videoList_.
  EXPECT_TRUE(db.hasVideoItem(db.videoList_[0]));
}

// The rows are inserted by hand, one per case. Each row's OrderNo is its case number, so the
// loaded list keeps the case order and playList_[i] belongs to cases[i].
TEST_F(ListTest, LoadedItemsFollowTheStoredPictureColumns) {
  const std::string good = encodedText(picture(70, 70, 9));
  const std::string small = encodedText(picture(10, 10, 9));
  struct Case {
    const char* name;
    int albumType;
    // The words small, good and bad are replaced below by quoted encoded texts; NULL is used as it
    // stands.
    const char* image;  // SQL expression
    int expectType;
    std::uint32_t expectColor;
  } cases[] = {
      {"no picture flag: colour 0 whatever the column", 0, "NULL", 0, 0},
      {"flag without picture: colour kept, no image", 1, "NULL", 0, 555},
      {"picture of the wrong size is no picture", 1, "small", 0, 555},
      {"malformed picture text is no picture", 1, "bad", 0, 555},
      {"good picture", 1, "good", 1, 555},
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    std::string image = c.image;
    if (image == "small") image = "'" + small + "'";
    if (image == "good") image = "'" + good + "'";
    // A malformed encoded text: loading must drop it as no picture rather than fail.
    if (image == "bad") image = "'" + std::string("\x05\x01\x04zz") + "'";
    exec(path,
         "INSERT INTO TB_PlayList (User_Id,MediaId,Type,Status,OrderNo,AlbumType,AlbumColor,AlbumImage,"
         "Title,Artist,CDNo,TrackNo,TotalTime,WebURI,FileURI,AdultYN,CreateDate,UpdateDate) VALUES "
         "(1,'M" +
             std::to_string(id) + "',0,10," + std::to_string(id) + "," + std::to_string(c.albumType) +
             ",555," + image + ",'t','a','','',1,'','',0,'x','x')");
  }
  // With the picture flag at 0 the loaded colour is 0. With the flag at 1 the stored colour 555 is
  // kept even when the picture is dropped. The image is empty exactly when the loaded type is 0.
  reopen();
  ASSERT_EQ(db.playList_.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(db.playList_[i]->albumType_, cases[i].expectType);
    EXPECT_EQ(db.playList_[i]->albumColor_, cases[i].expectColor);
    EXPECT_EQ(db.playList_[i]->albumImage_.empty(), cases[i].expectType == 0);
  }
}

TEST_F(ListTest, LoadingFillsEveryFieldAndRanksByOrderNo) {
  auto a = song("A", "MA");
  a->fileURI_ = "/music/a.mp3";
  a->adultYN_ = 19;
  a->type_ = 3;
  a->albumURI_ = "ignored when there is no picture";
  db.addMusicItem(std::move(a));
  db.addMusicItem(song("B", "MB"));
  // A gets OrderNo 5 and B gets 2, so B loads first although it was added second. position_
  // follows the loaded rank, while dbId_ stays with A's row.
  exec(path,
       "UPDATE TB_PlayList SET OrderNo=5, Lylics='plain', RealLylics='[00:01]x' WHERE MediaId='MA';"
       "UPDATE TB_PlayList SET OrderNo=2 WHERE MediaId='MB';");
  reopen();
  ASSERT_EQ(db.playList_.size(), 2u);
  const PlayItem& b = *db.playList_[0];
  const PlayItem& loadedA = *db.playList_[1];
  EXPECT_EQ(b.title_, "B");
  EXPECT_EQ(b.position_, 0);
  EXPECT_EQ(loadedA.position_, 1);
  EXPECT_EQ(loadedA.dbId_, 1);
  EXPECT_EQ(loadedA.mediaId_, "MA");
  EXPECT_EQ(loadedA.type_, 3);
  EXPECT_EQ(loadedA.albumId_, "A1");
  EXPECT_EQ(loadedA.albumName_, "album");
  EXPECT_EQ(loadedA.artistId_, "R1");
  EXPECT_EQ(loadedA.artist_, "artist of A");
  EXPECT_EQ(loadedA.cdNo_, "1");
  EXPECT_EQ(loadedA.trackNo_, "2");
  EXPECT_EQ(loadedA.lylics_, "plain");
  EXPECT_EQ(loadedA.realLylics_, "[00:01]x");
  EXPECT_EQ(loadedA.totalTime_, 215);
  EXPECT_EQ(loadedA.webURI_, "http://web/MA");
  EXPECT_EQ(loadedA.fileURI_, "/music/a.mp3");
  EXPECT_EQ(loadedA.adultYN_, 19);
  // An item loaded from the file starts with nLogSecond_ at -1.
  EXPECT_EQ(loadedA.nLogSecond_, -1);
}

// Titles, paths and ids straight from the service or the disk: none may change what a
// statement does, and each is stored exactly (a text ends at its first NUL).
TEST_F(ListTest, HostileTextsAreStoredLiterally) {
  // Quotes, SQL comment markers, statement breaks, printf-style format specifiers and non-ASCII
  // text with a quote.
  const std::string hostile[] = {
      "it's",          "'); DROP TABLE TB_PlayList; --", "-- comment",
      "a'',''b",       "\"double\" and ; semicolon",     "%Q %s %d",
      "한국어 제목's",
  };
  for (const std::string& text : hostile) {
    auto item = song(text, text);
    // Every text column of the song gets the same hostile text, so a slip in any one column's
    // statement would show up.
    item->albumId_ = item->artistId_ = item->webURI_ = item->fileURI_ = item->albumName_ = item->cdNo_ =
        item->trackNo_ = item->artist_ = text;
    ASSERT_NE(db.addMusicItem(std::move(item)), nullptr) << text;
    auto video = song(text, text);
    video->songId_ = video->song_ = video->cdNo_ = video->trackNo_ = text;
    ASSERT_NE(db.addVideoItem(std::move(video)), nullptr) << text;
  }
  // The text after the NUL would delete every user if it reached the statement. The stored title
  // ends at the NUL, and TB_User still holds its single row.
  const char nulText[] = "before\0'); DELETE FROM TB_User; --";
  auto withNul = song(std::string(nulText, sizeof nulText - 1), "nul");
  ASSERT_NE(db.addMusicItem(std::move(withNul)), nullptr);

  reopen();
  ASSERT_EQ(db.playList_.size(), std::size(hostile) + 1);
  for (size_t i = 0; i < std::size(hostile); ++i) {
    const PlayItem& p = *db.playList_[i];
    for (const std::string* field : {&p.title_, &p.mediaId_, &p.albumId_, &p.artistId_, &p.webURI_,
                                     &p.fileURI_, &p.albumName_, &p.cdNo_, &p.trackNo_, &p.artist_})
      EXPECT_EQ(*field, hostile[i]);
    EXPECT_EQ(db.videoList_[i]->songId_, hostile[i]);
    EXPECT_EQ(db.videoList_[i]->trackNo_, hostile[i]);
  }
  EXPECT_EQ(db.playList_.back()->title_, "before");
  EXPECT_EQ(value(path, "select count(*) from TB_User"), "1");

  PlayItem* first = db.playList_[0];
  // The lyrics update gets the same test: a quote and a comment marker must be stored literally.
  first->realLylics_ = "[00:01]it's -- fine";
  EXPECT_TRUE(db.updateMusicItemLylicsInDB(first));
  EXPECT_EQ(value(path, "select RealLylics from TB_PlayList where Play_Id=1"), "[00:01]it's -- fine");
}

// removeMusicItem takes both the row and the list entry, and parks the item in removedItems_
// instead of freeing it. removeMusicItemInDB deletes only the row. removeAllMusicItem then parks
// the remaining a and c after b and empties the table.
TEST_F(ListTest, RemovalTakesRowAndItemAndKeepsTheItemAliveForNow) {
  PlayItem* a = db.addMusicItem(song("A"));
  PlayItem* b = db.addMusicItem(song("B"));
  PlayItem* c = db.addMusicItem(song("C"));

  EXPECT_TRUE(db.removeMusicItem(b));
  EXPECT_EQ(db.playList_, (std::vector<PlayItem*>{a, c}));
  EXPECT_EQ(db.removedItems_, std::vector<PlayItem*>{b});
  EXPECT_EQ(b->title_, "B");  // still readable by whoever held it
  EXPECT_EQ(rows(path, "select Title from TB_PlayList order by Play_Id"), (std::vector<Row>{{"A"}, {"C"}}));

  EXPECT_TRUE(db.removeMusicItemInDB(a));  // the row only
  EXPECT_EQ(db.playList_.size(), 2u);
  EXPECT_EQ(value(path, "select count(*) from TB_PlayList"), "1");

  EXPECT_TRUE(db.removeAllMusicItem());
  EXPECT_TRUE(db.playList_.empty());
  EXPECT_EQ(db.removedItems_, (std::vector<PlayItem*>{b, a, c}));
  EXPECT_EQ(value(path, "select count(*) from TB_PlayList"), "0");

  PlayItem* v = db.addVideoItem(song("V"));
  EXPECT_TRUE(db.removeVideoItem(v));
  EXPECT_TRUE(db.videoList_.empty());
  EXPECT_EQ(value(path, "select count(*) from TB_VideoList"), "0");
}

// The video and items[0] are marked in use, then 101 items are removed, one more than the limit of
// 100. The oldest entries, the video and items[0], are in use, so items[1] is freed. Removing
// items[100] then frees items[2], and index 2 moves on to items[3].
TEST_F(ListTest, RemovedItemsBeyondAHundredAreFreedOldestFirstExceptThoseInUse) {
  std::vector<PlayItem*> items;
  for (int i = 0; i < 103; ++i) items.push_back(db.addMusicItem(song("S" + std::to_string(i))));
  db.setMusicItemInUse(items[0]);
  PlayItem* video = db.addVideoItem(song("V"));
  db.setVideoItemInUse(video);
  ASSERT_TRUE(db.removeVideoItem(video));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(db.removeMusicItem(items[i]));
  // 101 entries: the oldest that is not in use (items[1]) went
  ASSERT_EQ(db.removedItems_.size(), 100u);
  EXPECT_EQ(db.removedItems_[0], video);
  EXPECT_EQ(db.removedItems_[1], items[0]);
  EXPECT_EQ(db.removedItems_[2], items[2]);
  EXPECT_EQ(items[0]->title_, "S0");  // the song in use stays readable

  ASSERT_TRUE(db.removeMusicItem(items[100]));
  EXPECT_EQ(db.removedItems_.size(), 100u);
  EXPECT_EQ(db.removedItems_[2], items[3]);
}

// A new row always gets OrderNo 1. The reorder writes 1, 2, 3 in the order given, and no
// transaction stays open after it.
TEST_F(ListTest, ReorderWritesPositionsInOneTransactionAndSurvivesReopen) {
  PlayItem* a = db.addMusicItem(song("A"));
  PlayItem* b = db.addMusicItem(song("B"));
  PlayItem* c = db.addMusicItem(song("C"));
  // new rows all get OrderNo 1: only a reorder makes the stored order right
  EXPECT_EQ(value(path, "select group_concat(OrderNo) from TB_PlayList"), "1,1,1");

  ASSERT_TRUE(db.reorderMusicItems({c, a, b}));
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(rows(path, "select Title, OrderNo from TB_PlayList order by OrderNo"),
            (std::vector<Row>{{"C", "1"}, {"A", "2"}, {"B", "3"}}));
  reopen();
  ASSERT_EQ(db.playList_.size(), 3u);
  EXPECT_EQ(db.playList_[0]->title_, "C");
  EXPECT_EQ(db.playList_[2]->title_, "B");
}

TEST_F(ListTest, FailedReorderIsRolledBackAndLaterChangesStillLast) {
  PlayItem* a = db.addMusicItem(song("A"));
  PlayItem* b = db.addMusicItem(song("B"));
  // The trigger refuses any OrderNo change to Play_Id 2, which is b, so the reorder fails part
  // way.
  exec(path,
       "CREATE TRIGGER refuse BEFORE UPDATE OF OrderNo ON TB_PlayList WHEN NEW.Play_Id = 2 "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_FALSE(db.reorderMusicItems({b, a}));
  EXPECT_TRUE(log.contains("DB updateMusicItemOrderInDB, error=")) << log.text();
  EXPECT_FALSE(db.inTransaction());
  // The rollback leaves both rows at OrderNo 1, and the failure is logged under the order update
  // line.
  EXPECT_EQ(value(path, "select group_concat(OrderNo) from TB_PlayList"), "1,1");  // nothing half-done

  // the connection is not stuck in a transaction: a later add is on disk for the next start
  ASSERT_NE(db.addMusicItem(song("C")), nullptr);
  EXPECT_EQ(value(path, "select count(*) from TB_PlayList"), "3");
}

TEST_F(ListTest, CallerTransactionGroupsRemovalsAndTheOrderJoinsIt) {
  PlayItem* a = db.addMusicItem(song("A"));
  PlayItem* b = db.addMusicItem(song("B"));
  db.addMusicItem(song("C"));
  ASSERT_TRUE(db.beginTransaction());
  EXPECT_TRUE(db.removeMusicItem(a));
  EXPECT_TRUE(db.removeMusicItem(b));
  // Inside the caller's transaction, the order update joins it rather than beginning its own. A
  // read of the file before the commit still sees all three rows.
  EXPECT_TRUE(db.updateMusicItemOrderInDB());  // inside the caller's transaction, no nested BEGIN
  EXPECT_EQ(value(path, "select count(*) from TB_PlayList"), "3");  // not visible before the commit
  ASSERT_TRUE(db.commitTransaction());
  EXPECT_EQ(value(path, "select group_concat(Title) from TB_PlayList"), "C");
  EXPECT_FALSE(log.contains("error=")) << log.text();
  // A commit with no open transaction returns false and writes an error line.
  EXPECT_FALSE(db.commitTransaction());  // nothing to commit: reported, not hidden
  EXPECT_TRUE(log.contains("DB commitTransaction, error="));
}

TEST_F(ListTest, RefusedAddLogsBothLinesAndLeavesNothingBehind) {
  // The trigger fires only on UPDATE of AlbumImage, so the refusal comes from writing the picture
  // after the insert. The count of 0 shows the inserted row went with it. Both the error line and
  // the line with the row's values are logged.
  exec(path,
       "CREATE TRIGGER refuse_image BEFORE UPDATE OF AlbumImage ON TB_PlayList "
       "BEGIN SELECT RAISE(ABORT, 'no pictures'); END;");
  auto item = song("Pic", "P1");
  item->albumType_ = 1;
  item->albumImage_ = picture(70, 70, 0);
  EXPECT_EQ(db.addMusicItem(std::move(item)), nullptr);
  EXPECT_TRUE(db.playList_.empty());
  EXPECT_EQ(value(path, "select count(*) from TB_PlayList"), "0");  // the row went with its picture
  EXPECT_TRUE(log.contains("DB addMusicItem, 2, error=SQLITE_CONSTRAINT[19]: no pictures")) << log.text();
  EXPECT_TRUE(
      log.contains("DB addMusicItem, data[(1,'P1',0,10,1,'A1',0,6774621,'album',NULL,NULL,NULL,'Pic',"))
      << log.text();
  EXPECT_FALSE(db.inTransaction());

  // With the table dropped, addVideoItem fails and logs SQLite's own message.
  exec(path, "DROP TABLE TB_VideoList;");
  EXPECT_EQ(db.addVideoItem(song("V")), nullptr);
  EXPECT_TRUE(log.contains("DB addVideoItem, error=SQLITE_ERROR[1]: no such table: TB_VideoList"));
}

// A picture that arrives after the add sets AlbumType 1 and writes the colour and the address,
// whose quote is stored literally.
TEST_F(ListTest, PictureArrivingLaterIsWrittenWithItsColourAndAddress) {
  PlayItem* item = db.addMusicItem(song("Later", "L1"));
  item->albumColor_ = 4242;
  item->albumURI_ = "http://img/a'b.jpg";
  item->albumImage_ = picture(70, 70, 5);
  ASSERT_TRUE(db.updateMusicItemImageInDB(item));
  EXPECT_EQ(rows(path, "select AlbumType, AlbumColor, AlbumURI from TB_PlayList"),
            (std::vector<Row>{{"1", "4242", "http://img/a'b.jpg"}}));
  const auto pixels = item->albumImage_.pixels;
  reopen();
  EXPECT_EQ(db.playList_[0]->albumImage_.pixels, pixels);
}

// A video row keeps its picture's address, so the next run can show the picture: stored with the
// row, learned later for a row stored without one, and with the still and thumbnail once they
// were fetched. Other versions read the same columns (AlbumURI, AlbumType, AlbumImage, AlbumThumb).
TEST_F(ListTest, VideoRowsKeepTheirPictureAddressAndLaterTheirPictures) {
  auto withAddress = song("Video", "V1");
  withAddress->albumURI_ = "https://img/album/a'1_500.jpg";
  ASSERT_NE(db.addVideoItem(std::move(withAddress)), nullptr);
  // This video has no address, so its AlbumURI is NULL.
  ASSERT_NE(db.addVideoItem(song("Older", "V2")), nullptr);  // as an earlier version stored it
  EXPECT_EQ(
      rows(path,
           "select MediaId, AlbumURI, AlbumType, AlbumColor, AlbumImage from TB_VideoList order by Video_Id"),
      (std::vector<Row>{{"V1", "https://img/album/a'1_500.jpg", "0", "6774621", "<null>"},
                        {"V2", "<null>", "0", "6774621", "<null>"}}));

  reopen();
  ASSERT_EQ(db.videoList_.size(), 2u);
  EXPECT_EQ(db.videoList_[0]->albumURI_, "https://img/album/a'1_500.jpg");
  EXPECT_FALSE(db.videoList_[0]->hasImage());
  PlayItem* older = db.videoList_[1];
  EXPECT_EQ(older->albumURI_, "");
  older->albumURI_ = "https://img/album/2_500.jpg";
  // Fills in the address for a row that was stored without one.
  ASSERT_TRUE(db.updateVideoItemURIInDB(older));

  PlayItem* first = db.videoList_[0];
  first->albumColor_ = 0x302010;
  first->albumImage_ = picture(124, 70, 4);
  first->albumThumb_ = picture(71, 40, 6);
  const auto still = first->albumImage_.pixels, thumb = first->albumThumb_.pixels;
  // A 124x70 still with a 71x40 thumbnail is accepted, and hasImage becomes true.
  ASSERT_TRUE(db.updateVideoItemImageInDB(first));
  EXPECT_TRUE(first->hasImage());
  // Pictures of other sizes are refused whole: the row keeps no half picture.
  older->albumColor_ = 5;
  older->albumImage_ = picture(124, 70, 1);
  older->albumThumb_ = picture(70, 40, 1);
  EXPECT_FALSE(db.updateVideoItemImageInDB(older));
  // The numbers are width times height times 4: 124·70·4 = 34720 and 70·40·4 = 11200. The 70x40
  // thumbnail is not the 71x40 size, so both pictures are refused.
  EXPECT_TRUE(log.contains("DB updateVideoItemImageInDB, error=pictures of 34720 and 11200 bytes"));

  reopen();
  ASSERT_EQ(db.videoList_.size(), 2u);
  const PlayItem& a = *db.videoList_[0];
  EXPECT_EQ(a.albumURI_, "https://img/album/a'1_500.jpg");
  EXPECT_TRUE(a.hasImage());
  EXPECT_EQ(a.albumColor_, 0x302010u);
  EXPECT_EQ(a.albumImage_.pixels, still);
  EXPECT_EQ(a.albumThumb_.pixels, thumb);
  const PlayItem& b = *db.videoList_[1];
  EXPECT_EQ(b.albumURI_, "https://img/album/2_500.jpg");
  EXPECT_FALSE(b.hasImage());
  // The refused row keeps no picture at all: still and thumbnail are both NULL and the type is 0.
  EXPECT_EQ(value(path,
                  "select count(*) from TB_VideoList where AlbumImage is null and AlbumThumb is null and "
                  "AlbumType=0"),
            "1");
}

// A lookup returns the first match, and an empty media id matches nothing.
TEST_F(ListTest, LookupsFindTheFirstMatch) {
  auto local = song("Local");
  local->fileURI_ = "/music/x.flac";
  PlayItem* l = db.addMusicItem(std::move(local));
  PlayItem* s1 = db.addMusicItem(song("One", "M1"));
  PlayItem* s2 = db.addMusicItem(song("One again", "M1"));
  EXPECT_EQ(db.findMusicItemByFileURI("/music/x.flac"), l);
  EXPECT_EQ(db.findMusicItemByFileURI("/music/none"), nullptr);
  EXPECT_EQ(db.findMusicItemByMediaId("M1"), s1);
  EXPECT_EQ(db.findMusicItemByMediaId(""), nullptr);  // local files have no id
  // occursAgainAfter is true for s1 because M1 appears again at index 2, and false for s2, the
  // last item with M1.
  EXPECT_TRUE(CppSQLite3DB::occursAgainAfter(db.playList_, *s1, 1));
  EXPECT_FALSE(CppSQLite3DB::occursAgainAfter(db.playList_, *s2, 2));
  EXPECT_FALSE(CppSQLite3DB::occursAgainAfter(db.playList_, *l, 0));
}

// Related videos live only in memory. Clearing them parks them in removedItems_ rather than
// freeing them.
TEST_F(ListTest, RelatedVideosAreNeverStoredAndGoToTheRemovedItems) {
  PlayItem* r = db.addRelatedVideoItem(song("Related", "R1"));
  EXPECT_EQ(db.relatedVideoList_, std::vector<PlayItem*>{r});
  EXPECT_EQ(value(path, "select count(*) from TB_VideoList"), "0");
  db.removeAllRelatedVideoItem();
  EXPECT_TRUE(db.relatedVideoList_.empty());
  EXPECT_EQ(db.removedItems_, std::vector<PlayItem*>{r});
}

}  // namespace
