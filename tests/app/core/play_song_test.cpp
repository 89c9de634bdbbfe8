// The play procedure of one song: stream information, its decisions, the daily limit, pictures,
// lyrics and what the engine is asked to do.
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/channels/monitor_channel.h"
#include "core_fixture.h"

using namespace coretest;

namespace {

class PlaySongTest : public CoreTest {
protected:
  // Items of the catalogue songs, added to the list.
  PlayItem* song(const std::string& id) {
    // requestSongList appends to db.playList_, so back() is the new item; clearing the window
    // leaves tests only the events of playback.
    core->requestSongList(id);
    window.clear();
    return db.playList_.back();
  }
  // The engine calls of one successful play: stop the current song, open the item with ":load" or
  // ":noload", then start.
  std::vector<std::string> expectPlayed(PlayItem* item, bool load = true) {
    return {"stop", "open:" + item->mediaId_ + (load ? ":load" : ":noload"), "start"};
  }
};

}  // namespace

TEST_F(PlaySongTest, MemberPlaysAFullSongWithItsStreamValues) {
  signIn("demo");
  auto* item = song("30000003");
  ASSERT_TRUE(core->playMusicItem(item));
  EXPECT_EQ(engine.calls, expectPlayed(item));
  EXPECT_TRUE(item->fullPlay_);
  EXPECT_EQ(item->totalTime_, 45);
  EXPECT_EQ(item->duration_, 45);
  // nLogSecond_ and logParam_ are filled from the stream information for the play log.
  EXPECT_GT(item->nLogSecond_, 0);
  EXPECT_FALSE(item->logParam_.empty());
  EXPECT_EQ(item->webURI_.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(item->albumURI_.rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_TRUE(item->hasImage());
  EXPECT_EQ(db.musicItemInUse(), item);
  std::vector<std::string> events;  // the lyrics may arrive at any moment
  for (const auto& e : window.events())
    if (e != "post:1173:0") events.push_back(e);
  EXPECT_EQ(events, (std::vector<std::string>{"stopVideo", "likeHint:선택 시 좋아요 반영", "songStarted", "deskband:1",
                                              "notification"}));
  // Exactly one stream-info request, asking for 320 over http, with an empty ualt because no
  // take-over token exists.
  const auto sent = env.requests(kStreamInfo);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field("bit"), "320");
  EXPECT_EQ(sent[0].field("cdn"), "http");
  EXPECT_EQ(sent[0].field("ualt"), "");
  EXPECT_EQ(sent[0].member, db.uno_);
  // The picture was stored with the item.
  db.close();
  // Reopening the store reloads playList_ from disk, so hasImage on the reloaded item shows the
  // picture was stored, not only held.
  ASSERT_TRUE(db.initialize(dbPath));
  EXPECT_TRUE(db.playList_.back()->hasImage());
}

// The image host sends PNG for one album and JPEG for another: either way the streamed song gets
// its picture and the album's colour, and both are stored with it.
TEST_F(PlaySongTest, StreamedSongGetsItsPictureAndAlbumColourWhateverTheImageKind) {
  signIn("demo");
  for (const char* id : {"30000003", "30000006"}) {
    auto* item = song(id);
    ASSERT_TRUE(core->playMusicItem(item)) << id;
    EXPECT_TRUE(item->hasImage()) << id;
    // A non-zero albumColor_ is what the test takes as the colour being set.
    EXPECT_NE(item->albumColor_, 0u) << id;
  }
  std::vector<std::pair<bool, std::uint32_t>> before;
  // Picture presence and colour per item, compared after the reload to show both were stored.
  for (auto* item : db.playList_) before.emplace_back(item->hasImage(), item->albumColor_);
  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  std::vector<std::pair<bool, std::uint32_t>> after;
  for (auto* item : db.playList_) after.emplace_back(item->hasImage(), item->albumColor_);
  EXPECT_EQ(after, before);
}

// A guest's play starts with fullPlay_ false, and the 1161:1 post comes after songStarted.
TEST_F(PlaySongTest, GuestHearsThePreviewThenGetsTheSignInNotice) {
  auto* item = song("30000003");
  ASSERT_TRUE(core->playMusicItem(item));
  EXPECT_EQ(engine.calls, expectPlayed(item));
  EXPECT_FALSE(item->fullPlay_);
  // indexOf gives -1 for an absent event, so the ASSERT_GE guards the order check.
  const int started = window.indexOf("songStarted");
  const int notice = window.indexOf("post:1161:1");
  ASSERT_GE(started, 0);
  EXPECT_GT(notice, started);
  EXPECT_TRUE(window.has("previewNotice"));
}

TEST_F(PlaySongTest, AdultAndLicenceDecisions) {
  struct Case {
    const char* member;  // "" for a guest
    const char* song;
    Global::Repeat repeat;
    bool confirm;
    bool plays;
    std::vector<std::string> events;  // besides "stopVideo" and the like hint
  } cases[] = {
      {"demo", "30000005", Global::RepeatNone, false, true, {"songStarted", "deskband:1", "notification"}},
      {"minor", "30000005", Global::RepeatAll, false, false, {"post:1161:3", "post:1159:1"}},
      {"minor", "30000005", Global::RepeatNone, false, false, {"post:1161:3"}},
      {"unverified", "30000005", Global::RepeatAll, false, false, {"post:1161:4"}},
      {"demo", "30000008", Global::RepeatNone, false, false, {"message:권리사의 요청으로 듣기가 불가능합니다."}},
      {"", "30000008", Global::RepeatNone, false, false, {"message:권리사의 요청으로 듣기가 불가능합니다."}},
      {"", "30000005", Global::RepeatAll, false, false,
       {"confirm:청소년 이용제한 음원으로 로그인 후 이용이 가능합니다.|로그인|취소", "post:1159:1"}},
      {"", "30000005", Global::RepeatNone, false, false,
       {"confirm:청소년 이용제한 음원으로 로그인 후 이용이 가능합니다.|로그인|취소", "post:1160:1"}},
      {"", "30000005", Global::RepeatSingle, false, false,
       {"confirm:청소년 이용제한 음원으로 로그인 후 이용이 가능합니다.|로그인|취소"}},
      {"", "30000005", Global::RepeatAll, true, false,
       {"confirm:청소년 이용제한 음원으로 로그인 후 이용이 가능합니다.|로그인|취소", "loginDialog"}},
  };
  for (const auto& c : cases) {
    // Each case starts over: a fresh service, sign-out through 213, then the case's member unless
    // it is a guest.
    env.reset();
    core->calledFromWeb("213", "");
    if (*c.member) signIn(c.member);
    db.removeAllMusicItem();
    // Follow-up posts differ by repeat mode (for a guest: 1159 with RepeatAll, 1160 with
    // RepeatNone, none with RepeatSingle), so each case fixes the list and the mode first.
    song("30000001");
    auto* item = song(c.song);
    Global::instance().repeat_ = c.repeat;
    window.clear();
    engine.calls.clear();
    // Only the guest adult prompt reads this answer; true opens the sign-in dialog.
    window.confirmAnswers = {c.confirm};
    EXPECT_EQ(core->playMusicItem(item), c.plays) << c.member << " " << c.song;
    std::vector<std::string> events;
    for (const auto& e : window.events())
      if (e != "stopVideo" && e.rfind("likeHint:", 0) != 0) events.push_back(e);
    EXPECT_EQ(events, c.events) << c.member << " " << c.song << " repeat " << c.repeat;
    // A play makes stop, open, start; a refusal only the first stop, so the engine is stopped
    // before any decision.
    EXPECT_EQ(engine.calls.size(), c.plays ? 3u : 1u);
  }
}

TEST_F(PlaySongTest, TakeOverAfterAnotherDeviceStreamed) {
  // The same member streams on another device first.
  signIn("demo");
  auto* there = song("30000003");
  ASSERT_TRUE(core->playMusicItem(there));
  // Signing in again gets a new token, so the stream under the first one counts as another
  // device's.
  const std::string firstToken = db.token_;
  db.removeAllMusicItem();
  core->calledFromWeb("213", "");
  signIn("demo");
  ASSERT_NE(db.token_, firstToken);

  auto* item = song("30000002");
  window.confirmAnswers = {true};
  engine.calls.clear();
  // Even when accepted the call returns false: the item gets the token in anotherChk_ and a
  // UM_PLAY_ITEM post with wParam 1 and the item pointer asks the window to play it again.
  EXPECT_FALSE(core->playMusicItem(item));
  EXPECT_TRUE(window.has("confirm:다른 기기에서 동일 아이디로 스트리밍 진행 중입니다.\n현재 기기에서 재생하시겠습니까?|재생|취소"));
  ASSERT_FALSE(item->anotherChk_.empty());
  const auto posts = window.posts();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().msg, core::UM_PLAY_ITEM);
  EXPECT_EQ(posts.back().wParam, 1u);
  EXPECT_EQ(posts.back().lParam, reinterpret_cast<std::intptr_t>(item));
  EXPECT_EQ(engine.calls, std::vector<std::string>{"stop"});

  // The window plays it again: the token goes with the request and becomes the member's.
  const std::string takenOver = item->anotherChk_;
  ASSERT_TRUE(core->playMusicItem(item));
  auto sent = env.requests(kStreamInfo);
  EXPECT_EQ(sent.back().field("ualt"), takenOver);
  EXPECT_EQ(sent.back().member, db.uno_);
  EXPECT_EQ(db.token_, takenOver);
  // The token served once: the item no longer carries it.
  EXPECT_TRUE(item->anotherChk_.empty());

  // Played again later, by a guest or after signing in again, no old token goes out.
  core->calledFromWeb("213", "");
  // First as a guest, then signed in again; neither play may reuse the old token.
  core->playMusicItem(item);
  signIn("demo");
  const std::string freshToken = db.token_;
  core->playMusicItem(item);
  sent = env.requests(kStreamInfo);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].field("ualt"), "");
  EXPECT_EQ(sent.back().field("ualt"), "");
  EXPECT_EQ(db.token_, freshToken);

  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  // After reopening the store the fresh token remains, so the take-over token was never stored
  // over it.
  EXPECT_EQ(db.token_, freshToken);
}

TEST_F(PlaySongTest, DecliningTheTakeOverPlaysNothing) {
  signIn("demo");
  ASSERT_TRUE(core->playMusicItem(song("30000003")));
  core->calledFromWeb("213", "");
  signIn("demo");
  auto* item = song("30000002");
  window.confirmAnswers = {false};
  // Declining keeps no token on the item and posts no replay.
  EXPECT_FALSE(core->playMusicItem(item));
  EXPECT_TRUE(item->anotherChk_.empty());
  for (const auto& p : window.posts()) EXPECT_NE(p.msg, core::UM_PLAY_ITEM);
}

TEST_F(PlaySongTest, UnreachableStreamInformationOffersRetry) {
  signIn("demo");
  auto* item = song("30000003");
  Global::instance().apiHost_ = "127.0.0.1:1";
  // retryAnswers holds one answer per retry dialog; here the first answer retries.
  window.retryAnswers = {true, false};
  // The member chooses "재요청" once; the service is back by then.
  window.onRetry = [&] {
    if (window.retryAnswers.size() == 1) env.pointSettingsAtService();
  };
  ASSERT_TRUE(core->playMusicItem(item));
  EXPECT_TRUE(window.has("retry:곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(520)|재요청"));
  // The last engine call is start: playback went on after the retry.
  EXPECT_EQ(engine.calls.back(), "start");

  // Not chosen: nothing plays.
  window.clear();
  engine.calls.clear();
  window.onRetry = nullptr;
  window.retryAnswers = {false};
  // Unreachable again and the retry declined: only the first stop reaches the engine.
  Global::instance().apiHost_ = "127.0.0.1:1";
  EXPECT_FALSE(core->playMusicItem(item));
  EXPECT_EQ(engine.calls, std::vector<std::string>{"stop"});
  // Restored so later requests in the fixture reach the service.
  env.pointSettingsAtService();
}

TEST_F(PlaySongTest, RefusedStreamInformationShowsCodeAndMessage) {
  auto* item = song("30000003");
  item->mediaId_ = "39999999";  // unknown to the service
  EXPECT_FALSE(core->playMusicItem(item));
  // The service's code follows the fixed text in parentheses, then its own message.
  EXPECT_EQ(window.messages(), std::vector<std::string>{
                                   "곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(E00004)곡 정보가 없습니다."});
  EXPECT_TRUE(logHas("request : https://"));
  EXPECT_TRUE(logHas("responce=[E00004]"));
  // The member's token must never appear in the log.
  EXPECT_FALSE(logHas(db.token_.empty() ? "uxslk=x" : db.token_));
}

TEST_F(PlaySongTest, EngineAndDeviceFailures) {
  auto* item = song("30000003");
  // Without an output device the play is refused before any stream-info request.
  engine.device = false;
  EXPECT_FALSE(core->playMusicItem(item));
  EXPECT_EQ(window.messages(), std::vector<std::string>{"사용할 수 있는 사운드 출력장치가 없어 재생할 수 없습니다."});
  EXPECT_EQ(requestCount(kStreamInfo), 0u);

  engine.device = true;
  // openResult 0 makes the engine's open fail: the failure message shows and songStarted is never
  // raised.
  engine.openResult = 0;
  window.clear();
  EXPECT_FALSE(core->playMusicItem(item));
  EXPECT_EQ(window.messages(), std::vector<std::string>{"곡 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다."});
  EXPECT_FALSE(window.has("songStarted"));
}

TEST_F(PlaySongTest, LocalFilesPlayWithoutRequests) {
  dir.write("song.mp3", "not really audio; the recording engine does not read it");
  auto* item = queue.addLocalFile(dir.file("song.mp3"));
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(core->playMusicItem(item));
  // This local file is not marked as a full play.
  EXPECT_FALSE(item->fullPlay_);
  EXPECT_EQ(engine.calls.back(), "start");
  // With the file gone the next play shows the file-missing message and still sends no request.
  std::filesystem::remove(dir.file("song.mp3"));
  window.clear();
  EXPECT_FALSE(core->playMusicItem(item));
  EXPECT_EQ(window.messages(), std::vector<std::string>{"해당 위치에 파일이 존재하지 않습니다."});
  EXPECT_EQ(requestCount(kStreamInfo), 0u);
}

TEST_F(PlaySongTest, LyricsArriveOnTheirThreadAndAreStoredOnTheMainThread) {
  auto* item = song("30000001");
  ASSERT_TRUE(core->playMusicItem(item));
  EXPECT_NE(item->lylics_.find("&&"), std::string::npos);  // "Tomorrow & today" doubled for labels
  // After this the lyrics thread's UM_LYRICS_READY post must be listed with the item pointer in
  // lParam.
  core->waitForLyrics();
  const auto posts = window.posts();
  auto ready = std::find_if(posts.begin(), posts.end(), [](const Post& p) { return p.msg == core::UM_LYRICS_READY; });
  ASSERT_NE(ready, posts.end());
  EXPECT_EQ(ready->lParam, reinterpret_cast<std::intptr_t>(item));
  EXPECT_TRUE(item->realLylics_.empty());  // not touched off the main thread
  // onLyricsReady is the main-thread step that writes realLylics_; the reload shows it was stored.
  core->onLyricsReady(item);
  EXPECT_FALSE(item->realLylics_.empty());
  const std::string lyrics = item->realLylics_;
  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  EXPECT_EQ(db.playList_.back()->realLylics_, lyrics);
}

TEST_F(PlaySongTest, SongWithoutLyricsPostsNothing) {
  auto* item = song("30000007");
  ASSERT_TRUE(core->playMusicItem(item));
  core->waitForLyrics();
  // A song without lyrics gets no ready post and keeps realLylics_ empty.
  for (const auto& p : window.posts()) EXPECT_NE(p.msg, core::UM_LYRICS_READY);
  EXPECT_TRUE(item->realLylics_.empty());
  const auto lyricsAsked = env.service().recorder().contentJson().dump();
  (void)lyricsAsked;
}

TEST_F(PlaySongTest, DailyLimitHoldsTheSongUntilThePageCheckPasses) {
  signIn("abuser");  // a limit of 3 plays a day
  auto* item = song("30000003");
  // The count is at the limit and dated today, so it is not reset; writePlayCount stores it before
  // the play.
  db.playCount_ = 3;
  db.playCountDay_ = db.localNow().tm_mday;
  db.writePlayCount();
  EXPECT_FALSE(core->playMusicItem(item));
  // The song is opened without load and stopped again; the page gets script 221 with the limit 3
  // and the item waits as songWaitingForCheck.
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop", "open:30000003:noload", "stop"}));
  EXPECT_TRUE(window.has("script:221:3"));
  EXPECT_TRUE(window.has("stopped"));
  EXPECT_FALSE(window.has("songStarted"));
  EXPECT_EQ(core->songWaitingForCheck(), item);
  EXPECT_TRUE(logHas("Music Play Count Checking: pLastStreamMusicPlayItemByCatcha_=[" + std::to_string(item->dbId_) +
                     "], nStreamMusicPlayMax_=[3]"));

  engine.calls.clear();
  // Callback 219 passes the check: the count goes to 0, the waiting song is released and played
  // with load.
  core->calledFromWeb("219", "");
  EXPECT_TRUE(logHas("calledFromWeb AbusingCnt, 1"));
  EXPECT_EQ(db.playCount_, 0);
  EXPECT_EQ(core->songWaitingForCheck(), nullptr);
  EXPECT_EQ(engine.calls, expectPlayed(item));
}

TEST_F(PlaySongTest, BelowTheLimitOrWithoutOneTheSongPlays) {
  signIn("abuser");
  auto* item = song("30000003");
  db.playCount_ = 2;
  db.playCountDay_ = db.localNow().tm_mday;
  ASSERT_TRUE(core->playMusicItem(item));
  EXPECT_EQ(engine.calls, expectPlayed(item));
  // A count from another day starts over.
  db.playCount_ = 50;
  // A day of month other than today (2 when today is 1, else 1), so the count of 50 belongs to
  // another day and is reset before the play.
  db.playCountDay_ = db.localNow().tm_mday == 1 ? 2 : 1;
  engine.calls.clear();
  ASSERT_TRUE(core->playMusicItem(item));
  EXPECT_EQ(db.playCount_, 0);
}

TEST_F(PlaySongTest, PayPerPlaySongsRaiseTheUsageAlert) {
  signIn("demo");
  auto* item = song("30000013");  // "Pay Per Play", pop-up type 100
  ASSERT_TRUE(core->playMusicItem(item));
  EXPECT_TRUE(window.has("post:1161:8"));
  auto posts = window.posts();
  // The notice post with wParam 8 carries the pop-up type 100 in lParam; usageAlertCount stays
  // "0".
  auto alert = std::find_if(posts.begin(), posts.end(), [](const Post& p) { return p.msg == core::UM_NOTICE && p.wParam == 8; });
  ASSERT_NE(alert, posts.end());
  EXPECT_EQ(alert->lParam, 100);
  EXPECT_EQ(core->usageAlertCount(), "0");
}

TEST_F(PlaySongTest, MonitorChannelNamesTheLastPlayedSong) {
  MonitorChannel channel;
  // Creating the shared memory can fail on some hosts; the test is skipped then.
  if (!channel.create(1, 1, "test")) GTEST_SKIP() << "no shared memory here";
  core->setMonitorChannel(&channel);
  signIn("demo");
  auto* item = song("30000003");
  // The session text was refreshed by the sign-in: apvn&ovn&Uno^Token^Sid.
  EXPECT_NE(channel.session().find("&" + db.uno_ + "^" + db.token_ + "^demo"), std::string::npos);
  ASSERT_TRUE(core->playMusicItem(item));
  char kind = 0;
  // The last playback reads "id,Play" with kind 'M' for this catalogue song.
  EXPECT_EQ(channel.lastPlayback(&kind), "30000003,Play");
  EXPECT_EQ(kind, 'M');
  // A failing open shows the entry is emptied even when the play does not happen.
  engine.openResult = 0;
  core->playMusicItem(item);
  EXPECT_EQ(channel.lastPlayback(), "");  // cleared before anything else
  channel.close();
}
