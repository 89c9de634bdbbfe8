// Like, my album and the play list kept on the service.
#include "core_fixture.h"

using namespace coretest;

using MemberMusicTest = CoreTest;

// Each likeCurrentSong call flips liked_ on the playing item, sends one request and leaves one
// like hint, so two calls give two hints and two requests in call order.
TEST_F(MemberMusicTest, LikingTwiceSendsLikeThenCancel) {
  signIn("demo");
  auto items = add("30000003");
  ASSERT_TRUE(core->playMusicItem(items[0]));
  // Clearing after playback leaves only what the two like calls raise, apart from the lyrics
  // events filtered below.
  window.clear();
  core->likeCurrentSong();
  EXPECT_TRUE(items[0]->liked_);
  core->likeCurrentSong();
  EXPECT_FALSE(items[0]->liked_);
  // The song's lyrics arrive from their own thread at any moment: only the like hints count here.
  std::vector<std::string> hints;
  for (const auto& e : window.events())
    if (e.rfind("likeHint:", 0) == 0) hints.push_back(e);
  EXPECT_EQ(hints, (std::vector<std::string>{"likeHint:선택 시 좋아요 취소", "likeHint:선택 시 좋아요 반영"}));
  // With no path, requests() returns everything sent, sign-in and song list included, so only
  // paths containing jMusicLike are kept to compare the like and cancel order.
  const auto sent = env.requests();
  std::vector<std::string> likePaths;
  for (const auto& r : sent)
    if (r.path.find("jMusicLike") != std::string::npos) likePaths.push_back(r.path);
  EXPECT_EQ(likePaths, (std::vector<std::string>{"/Includes/Commons/Module/jMusicLikeProc.json",
                                                 "/Includes/Commons/Module/jMusicLikeCancel.json"}));
}

// No signIn, so the core runs as a guest: the sign-in dialog is the only event, with no hint and
// no liked_ change.
TEST_F(MemberMusicTest, LikeAsksAGuestToSignInFirst) {
  core->likeCurrentSong();
  EXPECT_EQ(window.events(), std::vector<std::string>{"loginDialog"});
}

TEST_F(MemberMusicTest, LocalFileToMyAlbumIsRefusedAndNothingSent) {
  signIn("demo");
  dir.write("mine.mp3", "x");
  // The local item has a fileURI_ and no catalogue id; it is mixed with a catalogue song below.
  auto* local = queue.addLocalFile(dir.file("mine.mp3"));
  auto items = add("30000001");
  // One local file refuses the whole batch: false, the local-file message once, and no add request
  // even for the catalogue song beside it.
  EXPECT_FALSE(core->addToMyAlbum("1", {items[1], local}));
  EXPECT_EQ(window.messages(), std::vector<std::string>{"로컬곡(PC저장곡)은 마이앨범 담기가 불가합니다."});
  EXPECT_TRUE(env.requests("/pcplayer/myMusic/jMyAlbumSongAdd.json").empty());
}

TEST_F(MemberMusicTest, MyAlbumVerdicts) {
  signIn("demo");
  // loadMyAlbums fills myAlbumList_ with pairs of album id and name; this member has exactly one
  // album, whose id the cases use.
  ASSERT_TRUE(core->loadMyAlbums());
  ASSERT_EQ(db.myAlbumList_.size(), 1u);
  const std::string album = db.myAlbumList_[0].first;
  // add takes ids joined by ';' and returns the new items in that order, so items[2] is 30000008.
  auto items = add("30000001;30000002;30000008");

  // Each case gives the album id, the songs, the expected result and the one message expected, or
  // nullptr when none may be shown.
  struct Case {
    std::string album;
    std::vector<PlayItem*> songs;
    bool ok;
    const char* message;
  } cases[] = {
      {album, {items[0], items[1]}, true, nullptr},
      {album, {items[0]}, false, "이미 앨범에 등록된 노래입니다."},
      {"999999", {items[0]}, false, "올바른 앨범ID가 아닙니다."},
      {album, {items[2]}, false,
       "권리사의 요청으로 서비스가 제한되어 마일앨범 담기가 불가합니다.\n서비스 이용에 불편을 드려 죄송합니다."},
  };
  // The cases share the service's state in order: the first puts items[0] in the album, which is
  // why the second, adding it again, is refused.
  for (const auto& c : cases) {
    window.clear();
    EXPECT_EQ(core->addToMyAlbum(c.album, c.songs), c.ok) << (c.message ? c.message : "ok");
    EXPECT_EQ(window.messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }

  window.clear();
  // addToNewAlbum creates the album and adds the song in one call; the reload then lists it second
  // under the given name.
  EXPECT_TRUE(core->addToNewAlbum("새 앨범", {items[1]}));
  EXPECT_TRUE(window.messages().empty());
  ASSERT_TRUE(core->loadMyAlbums());
  EXPECT_EQ(db.myAlbumList_.size(), 2u);
  EXPECT_EQ(db.myAlbumList_[1].second, "새 앨범");

  // With the service unreachable the failure text ends in (520) rather than a text from the
  // service.
  Global::instance().apiHost_ = "127.0.0.1:1";
  window.clear();
  EXPECT_FALSE(core->addToMyAlbum(album, {items[1]}));
  EXPECT_EQ(window.messages(), std::vector<std::string>{"등록에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(520)"});
}

TEST_F(MemberMusicTest, PlayListGoesUpAndComesBackInOneTransaction) {
  signIn("demo");
  // An empty queue sends nothing and shows the empty-list message.
  EXPECT_FALSE(core->uploadPlayList());
  EXPECT_EQ(window.messages(), std::vector<std::string>{"재생목록에 곡이 없습니다.\n곡 추가 후 다시 시도해 주세요."});

  dir.write("mine.mp3", "x");
  add("30000003");
  queue.addLocalFile(dir.file("mine.mp3"));
  add("30000001;30000002");
  window.clear();
  ASSERT_TRUE(core->uploadPlayList());
  EXPECT_TRUE(window.messages().empty());

  // Another list meanwhile; loading replaces it, in the uploaded order.
  db.removeAllMusicItem();
  // 30000010 is only in the replaced list and must not survive the load.
  add("30000010");
  // AddFirst is set so the check below shows the load ignores it for ordering and leaves it as it
  // was.
  Global::instance().playAddType_ = Global::AddFirst;
  // confirmAnswers holds one answer per confirm dialog; true accepts the replace prompt.
  window.confirmAnswers = {true};
  ASSERT_TRUE(core->downloadPlayList());
  EXPECT_TRUE(window.has("confirm:재생목록을 불러오시겠습니까?\n현재 재생목록은 삭제되고 동기화 재생목록으로 대체됩니다.|확인|취소"));
  std::vector<std::string> list;
  // Local items have no mediaId_, so they are named by fileURI_.
  for (auto* item : db.playList_) list.push_back(item->mediaId_.empty() ? item->fileURI_ : item->mediaId_);
  EXPECT_EQ(list, (std::vector<std::string>{dir.file("mine.mp3"), "30000003", "30000001", "30000002"}));
  EXPECT_EQ(Global::instance().playAddType_, Global::AddFirst);  // put back after the call
  // The replace ran in a store transaction, which must be closed once downloadPlayList returns.
  EXPECT_FALSE(db.inTransaction());
  const auto songLists = env.requests(kSongList);
  // The last song-list request carries only the three catalogue ids joined by ';', never the local
  // file.
  EXPECT_EQ(songLists.back().field("xgnm"), "30000003;30000001;30000002");
}

TEST_F(MemberMusicTest, LoadingNeedsConfirmationAndAListOnTheService) {
  signIn("demo");
  add("30000001");
  // Declining stops before any request: no sync-list call, and the one queued song stays.
  window.confirmAnswers = {false};
  EXPECT_FALSE(core->downloadPlayList());
  EXPECT_TRUE(env.requests("/pcplayer/player/jPlayerSyncList.json").empty());
  EXPECT_EQ(db.playList_.size(), 1u);

  window.confirmAnswers = {true};
  window.clear();
  // This member uploaded nothing in this test, so the service has no list to give.
  EXPECT_FALSE(core->downloadPlayList());
  EXPECT_EQ(window.messages(), std::vector<std::string>{"동기화할 재생목록이 없습니다."});
  EXPECT_EQ(db.playList_.size(), 1u);  // nothing changes without a list

  // Signing out through callback 213 makes the load fail with the E00002 text instead.
  core->calledFromWeb("213", "");
  window.confirmAnswers = {true};
  window.clear();
  EXPECT_FALSE(core->downloadPlayList());
  EXPECT_EQ(window.messages(), std::vector<std::string>{"재생목록 불러오기에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(E00002)"});
}
