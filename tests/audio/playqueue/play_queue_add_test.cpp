// Where new songs go, duplicates, the song limit, store failures and local files.
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

#include "media/picture/album_picture.h"
#include "audio/playqueue/play_queue_notices.h"
#include "media_fixtures.h"
#include "play_queue_fixture.h"

namespace {

using pqtest::QueueTest;
using namespace playqueue;

// One row of the placement table: the setting, the song played first, whether its stream counts as
// active, and the expected order().
struct AddCase {
  const char* name;
  int addType;
  const char* playing;  // "" = nothing playing
  bool streamActive;
  const char* expected;
};

class AddTypes : public QueueTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddTypes, BatchGoesWhereTheSettingSays) {
  const AddCase& c = GetParam();
  // Each case starts from A,B,C, may play one song and set its stream state, then adds X,Y as one
  // batch; batchInsertIndex must be back at -1 afterwards and the window count shows all five
  // songs.
  queue->addSongs(songs({"A", "B", "C"}));
  if (*c.playing) {
    play(c.playing);
    queue->setStreamActive(c.streamActive);
  }
  settings.playAddType_ = c.addType;
  PlayItem* result = queue->addSongs(songs({"X", "Y"}));
  EXPECT_EQ(order(), c.expected);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->mediaId_, "X") << "the first song added is the batch's result";
  EXPECT_EQ(queue->batchInsertIndex(), -1);
  EXPECT_EQ(window.count, "(5)");
}

// AddMid inserts after the playing song only while its stream is active; with nothing playing or
// the stream stopped it appends, and AddFirst ignores what plays.
INSTANTIATE_TEST_SUITE_P(
    Table, AddTypes,
    ::testing::Values(AddCase{"first", Global::AddFirst, "", false, "X,Y,A,B,C"},
                      AddCase{"first_while_playing", Global::AddFirst, "B", true, "X,Y,A,B,C"},
                      AddCase{"mid_while_B_plays", Global::AddMid, "B", true, "A,B,X,Y,C"},
                      AddCase{"mid_while_last_plays", Global::AddMid, "C", true, "A,B,C,X,Y"},
                      AddCase{"mid_nothing_playing", Global::AddMid, "", false, "A,B,C,X,Y"},
                      AddCase{"mid_stream_stopped", Global::AddMid, "B", false, "A,B,C,X,Y"},
                      AddCase{"last", Global::AddLast, "B", true, "A,B,C,X,Y"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueTest, SongRecordFieldsBecomeTheItem) {
  auto list = songs({"S1"});
  list[0].albumId = "AL1";
  list[0].artistId = "AR1";
  // adltYN "Y" maps to kAdultOnly and duration fills both totalTime_ and duration_; the second add
  // shows "N" giving 0 and a non-numeric duration giving 0.
  list[0].adltYN = "Y";
  list[0].duration = "187";
  PlayItem* p = queue->addSongs(list);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mediaId_, "S1");
  EXPECT_EQ(p->albumId_, "AL1");
  EXPECT_EQ(p->albumName_, "Album");
  EXPECT_EQ(p->title_, "Song S1");
  EXPECT_EQ(p->artistId_, "AR1");
  EXPECT_EQ(p->artist_, "Artist S1");
  EXPECT_EQ(p->totalTime_, 187);
  EXPECT_EQ(p->duration_, 187);
  EXPECT_EQ(p->adultYN_, PlayItem::kAdultOnly);
  EXPECT_EQ(p->nLogSecond_, -1);
  // dbId_ is positive once the store has written the row.
  EXPECT_GT(p->dbId_, 0);
  list[0].adltYN = "N";
  list[0].duration = "x";
  PlayItem* q = queue->addSongs(list);
  EXPECT_EQ(q->adultYN_, 0);
  EXPECT_EQ(q->totalTime_, 0);
}

TEST_F(QueueTest, DuplicatesRefusedReturnTheExistingSong) {
  queue->addSongs(songs({"A", "B", "C"}));
  settings.allowDuplication_ = false;
  PlayItem* existing = item("B");
  // With duplicates refused, a batch that adds nothing returns the existing item and leaves the
  // order alone; in a mixed batch only the new song X is added and returned.
  EXPECT_EQ(queue->addSongs(songs({"B"})), existing);
  EXPECT_EQ(order(), "A,B,C");
  // Once something was added, the added song is the result.
  PlayItem* x = queue->addSongs(songs({"C", "X", "A"}));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->mediaId_, "X");
  EXPECT_EQ(order(), "A,B,C,X");
  settings.allowDuplication_ = true;
  // With duplicates allowed, a second A is a new item appended at the end; none of the earlier
  // refusals raised a notice.
  EXPECT_NE(queue->addSongs(songs({"A"})), item("A"));
  EXPECT_EQ(order(), "A,B,C,X,A");
  EXPECT_TRUE(window.notices.empty());
}

TEST_F(QueueTest, TheThousandAndFirstSongIsRefused) {
  std::vector<SongListEntry> many;
  // Fills the queue to 999 songs, one below kMaxSongs by the asserts below; of the next batch only
  // LAST fits, and one notice covers the refused rest.
  for (int i = 0; i < kMaxSongs - 1; ++i) many.push_back(songs({"S"})[0]);
  ASSERT_NE(queue->addSongs(many), nullptr);
  ASSERT_EQ(queue->order().size(), 999u);
  queue->addSongs(songs({"LAST", "OVER1", "OVER2"}));
  EXPECT_EQ(queue->order().size(), 1000u);
  EXPECT_EQ(queue->order().back()->mediaId_, "LAST");
  EXPECT_EQ(window.notices, std::vector<std::string>{kLimitNotice}) << "one notice ends the batch";

  testsupport::TempDir files;
  files.write("song.wav", fixtures::wav({fixtures::wavFmt(1, 1, 8000, 8), fixtures::wavChunk("data", "x")}));
  // At the limit a local file is refused too; the third argument decides whether a notice is
  // shown.
  EXPECT_EQ(queue->addLocalFile(files.file("song.wav"), true, false), nullptr);
  EXPECT_EQ(window.notices.size(), 1u) << "silent without showErrors";
  EXPECT_EQ(queue->addLocalFile(files.file("song.wav"), true, true), nullptr);
  EXPECT_EQ(window.notices.back(), kLimitNotice);
}

TEST_F(QueueTest, StoreFailureEndsTheBatchWithNothingHalfAdded) {
  queue->addSongs(songs({"A"}));
  // Dropping the table makes the store fail: the batch returns nullptr, neither X nor Y reaches
  // memory or the database, and one failure notice is shown.
  db.runStatement("DROP TABLE TB_PlayList;");
  EXPECT_EQ(queue->addSongs(songs({"X", "Y"})), nullptr);
  EXPECT_EQ(order(), "A");
  EXPECT_EQ(db.playList_.size(), 1u);
  EXPECT_EQ(window.notices, std::vector<std::string>{kAddFailedNotice});
}

TEST_F(QueueTest, BatchRefillsTheShufflePoolWithoutItsResult) {
  queue->addSongs(songs({"A", "B"}));
  queue->setShuffle(true);
  play("A");
  PlayItem* x = queue->addSongs(songs({"X", "Y"}));
  // After a batch the shuffle history is empty and the pool is refilled with every song except the
  // batch result X.
  EXPECT_TRUE(queue->shuffleHistory().empty());
  EXPECT_EQ(pqtest::QueueTest::names(queue->shufflePool()), "A,B,Y") << x->mediaId_;
}

TEST_F(QueueTest, OrderIsKeptInTheDatabase) {
  queue->addSongs(songs({"A", "B"}));
  settings.playAddType_ = Global::AddFirst;
  queue->addSongs(songs({"X", "Y"}));
  // A second connection on the same file reads X,Y,A,B, so the new order was written to the store
  // and not only kept in memory.
  CppSQLite3DB again;
  ASSERT_TRUE(again.initialize(path));
  EXPECT_EQ(names(again.playList_), "X,Y,A,B");
}

class LocalFiles : public QueueTest {
protected:
  // Writes the file into the fixture's temporary directory and returns its full path.
  std::string write(const std::string& name, const fixtures::Bytes& bytes) {
    files.write(name, bytes);
    return files.file(name);
  }
  testsupport::TempDir files;
};

TEST_F(LocalFiles, TagsTitleFallbackAndDuration) {
  using namespace fixtures;
  std::string tagged = write("tagged.mp3", id3v2(3, {{"TIT2", id3Text(1, utf16WithBom(u"유니코드 제목"))},
                                                     {"TPE1", id3Text(0, "Artist")}}) +
                                               mp3Frames(400));
  std::string untagged = write("no tags.mp3", mp3Frames(100));
  std::string broken = write("broken.flac", "not a flac file at all");

  // The UTF-16 title with BOM comes back as UTF-8 text, and the length comes from the MP3 frames,
  // since no tag gives one.
  PlayItem* a = queue->addLocalFile(tagged, true, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->title_, "유니코드 제목");
  EXPECT_EQ(a->artist_, "Artist");
  EXPECT_EQ(a->totalTime_, 10);
  EXPECT_EQ(a->duration_, 10);
  EXPECT_EQ(a->fileURI_, tagged);
  // A local file gets its path as fileURI_ and an empty mediaId_.
  EXPECT_TRUE(a->mediaId_.empty());

  PlayItem* b = queue->addLocalFile(untagged, true, true);
  ASSERT_NE(b, nullptr);
  // Without tags the title falls back to the file name, extension included.
  EXPECT_EQ(b->title_, "no tags.mp3");
  // A file whose headers do not parse still opens: it is a song without tags.
  PlayItem* c = queue->addLocalFile(broken, true, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->title_, "broken.flac");
  EXPECT_EQ(c->totalTime_, 0);
  EXPECT_TRUE(window.notices.empty());
  // findByFilePath finds the added item by the same path string.
  EXPECT_EQ(queue->findByFilePath(untagged), b);
}

TEST_F(LocalFiles, InvalidFilesAreRefused) {
  std::string mp4 = write("video.MP4", "....ftypisom");
  std::string unknown = write("notes.txt", "hello");
  // Covers an MP4, an unknown extension, a missing file and a path inside a nonexistent x.mp3;
  // each is refused with exactly one invalid-file notice when errors are shown and none otherwise.
  for (const std::string& path : {mp4, unknown, files.file("missing.mp3"), files.path() + "/x.mp3/in-file.ogg"}) {
    window.notices.clear();
    EXPECT_EQ(queue->addLocalFile(path, true, true), nullptr) << path;
    EXPECT_EQ(window.notices, std::vector<std::string>{kInvalidMusicFileNotice}) << path;
    EXPECT_EQ(queue->addLocalFile(path, true, false), nullptr) << path;
    EXPECT_EQ(window.notices.size(), 1u) << path;
  }
  EXPECT_TRUE(queue->order().empty());
}

TEST_F(LocalFiles, PlacementAndDuplicates) {
  queue->addSongs(songs({"A", "B", "C"}));
  std::string f = write("f.mp3", fixtures::mp3Frames(5));
  std::string g = write("g.mp3", fixtures::mp3Frames(5));
  play("B");
  settings.playAddType_ = Global::AddMid;
  // With B playing, AddMid puts f right after B; AddFirst then puts g at the front.
  queue->addLocalFile(f, true, true);
  EXPECT_EQ(order(), "A,B,f.mp3,C");
  settings.playAddType_ = Global::AddFirst;
  queue->addLocalFile(g, true, true);
  EXPECT_EQ(order(), "g.mp3,A,B,f.mp3,C");
  // Passing false as the second argument appends at the end whatever the setting, and the
  // duplicate is accepted while allowDuplication_ is on.
  queue->addLocalFile(g, false, true);
  EXPECT_EQ(order(), "g.mp3,A,B,f.mp3,C,g.mp3") << "duplicates allowed; not inserted goes last";
  EXPECT_EQ(queue->findByFilePath(g), queue->order().back()) << "the last match wins";
  settings.allowDuplication_ = false;
  // With duplicates refused, adding f again returns the item the database holds for that path, and
  // the queue keeps six songs.
  EXPECT_EQ(queue->addLocalFile(f, true, true), db.findMusicItemByFileURI(f));
  EXPECT_EQ(queue->order().size(), 6u);
}

// A folder of files goes in as one batch: the order is written once, not once per file (a
// thousand-file folder would otherwise rewrite the whole list a thousand times).
TEST_F(LocalFiles, FolderOfFilesWritesTheOrderOnce) {
  queue->addSongs(songs({"A", "B"}));
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) paths.push_back(write("f" + std::to_string(i) + ".mp3", fixtures::mp3Frames(3)));
  // The missing path makes the last result nullptr without stopping the other sixty files.
  paths.push_back(files.file("missing.mp3"));
  // sqlite3_total_changes counts rows changed on the connection, so the difference is every row
  // the batch wrote, at most 60 inserts plus 62 order updates, 122 in all.
  const int before = sqlite3_total_changes(db.handle());
  const auto added = queue->addLocalFiles(paths, false, false);
  const int written = sqlite3_total_changes(db.handle()) - before;
  ASSERT_EQ(added.size(), paths.size());
  EXPECT_EQ(added.back(), nullptr);
  EXPECT_EQ(queue->order().size(), 62u);
  // One insert per file and one order update per row of the list.
  EXPECT_LE(written, 60 + 62) << "the order was written more than once";
  EXPECT_EQ(window.count, "(62)");

  // The order survives a restart.
  CppSQLite3DB again;
  ASSERT_TRUE(again.initialize(path));
  EXPECT_EQ(names(again.playList_), names(queue->order()));
}

TEST_F(LocalFiles, EmbeddedPictureBecomesTheAlbumImage) {
  // Skipped when ffmpeg is absent; otherwise ffmpeg draws a 40×30 PNG in one colour to embed as
  // the APIC picture.
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  ASSERT_EQ(std::system(("ffmpeg -y -loglevel quiet -f lavfi -i color=c=0x3060C0:s=40x30 -frames:v 1 " +
                         files.file("cover.png"))
                            .c_str()),
            0);
  std::string png = files.read("cover.png");
  using namespace fixtures;
  std::string song = write("pic.mp3", id3v2(3, {{"APIC", apic("image/png", png)}}) + mp3Frames(3));
  PlayItem* p = queue->addLocalFile(song, true, true);
  ASSERT_NE(p, nullptr);
  // albumType_ is 1 with a decoded picture and 0 without, as the bad picture below shows; the
  // pixel buffer holds exactly kSongImageBytes bytes.
  EXPECT_EQ(p->albumType_, 1);
  EXPECT_EQ(p->albumImage_.pixels.size(), PlayItem::kSongImageBytes);
  // COLORREF 0x00BBGGRR of the colour 0x3060C0 (R 0x30, G 0x60, B 0xC0), give or take rounding.
  EXPECT_NEAR(p->albumColor_ & 0xFF, 0x30, 2);
  EXPECT_NEAR((p->albumColor_ >> 8) & 0xFF, 0x60, 2);
  EXPECT_NEAR((p->albumColor_ >> 16) & 0xFF, 0xC0, 2);

  // A picture that is no picture leaves the song without an image.
  std::string bad = write("badpic.mp3", id3v2(3, {{"APIC", apic("image/png", "\x89PNG\r\n\x1a\n garbage")}}) +
                                            mp3Frames(3));
  PlayItem* q = queue->addLocalFile(bad, true, true);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->albumType_, 0);
  EXPECT_TRUE(q->albumImage_.empty());
}

}  // namespace
