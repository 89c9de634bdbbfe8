// The member and catalogue requests as the reference service receives and answers them.
#include <gtest/gtest.h>

#include "api_test_support.h"
#include "net/api/album_picture.h"
#include "net/api/lyrics.h"
#include "net/api/member_login.h"
#include "net/api/member_music.h"
#include "net/api/song_list.h"
#include "net/api/stream_info.h"
#include "net/api/video_requests.h"
#include "relay_server.h"
#include "service_env.h"

using namespace flowtest;

namespace {

// Each test begins as a guest on a reset service, and signs out again afterwards.
class RequestsTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.reset();
    signOutOfRequests();
  }
  void TearDown() override { signOutOfRequests(); }
  ServiceEnv& env = ServiceEnv::shared();
};

// The part of a body after the common parameters.
std::string ownPart(const std::string& body) {
  // Returns everything from the '&' that follows the uxslk parameter. For
  // "svc=WA&uxslk=&uxd=demo&uxx=p" that is "&uxd=demo&uxx=p". A body without uxslk comes back
  // whole, and one where uxslk is the last parameter gives an empty string.
  const auto at = body.find("&uxslk=");
  if (at == std::string::npos) return body;
  const auto next = body.find('&', at + 1);
  return next == std::string::npos ? std::string() : body.substr(next);
}

}  // namespace

// The DATA object's text runs to the first "}}". A body without DATA, or one whose object never
// closes that way, gives an empty string.
TEST(RequestTexts, DataObjectOfTheSignInAnswerIsCutAtTheFirstClosingPair) {
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {R"({"resultCode":"A00001","DataSet":{"DATA":{"MemUno":"5","MemId":"demo"}},"RetType":"DataSet"})",
       R"({"MemUno":"5","MemId":"demo"})"},
      {R"({"DataSet":{"DATA":{}}})", "{}"},
      {R"({"resultCode":"I00001","RetType":"DATA"})", ""},
      {R"({"DataSet":{"DATA":{"a":"1"})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(net::api::loginDataText(c.body), c.text) << c.body;
}

// Letters, digits and "-_.~" pass through unchanged; anything else is escaped in upper-case hex.
// So '&' and '=' cannot start a new parameter, and a space becomes %20, not '+'.
TEST(RequestTexts, TicketTravelsRawButCannotAddParameters) {
  EXPECT_EQ(net::api::rawFormValue("ab-12_x.Z~"), "ab-12_x.Z~");
  EXPECT_EQ(net::api::rawFormValue("a&uxd=O"), "a%26uxd%3DO");
  EXPECT_EQ(net::api::rawFormValue("50% +#"), "50%25%20%2B%23");
  // Korean text goes as its two CP949 bytes per syllable, unescaped.
  EXPECT_EQ(net::api::rawFormValue("가"), "\xB0\xA1");
}

// Named, decimal and hex entities are decoded. Unknown or malformed ones stay exactly as written,
// and &nbsp; becomes a plain space.
TEST(RequestTexts, LyricsEntitiesAreDecodedThenAmpersandsDoubled) {
  struct Case {
    const char* in;
    const char* decoded;
  } cases[] = {
      {"Tomorrow &amp; today", "Tomorrow & today"},
      {"&lt;b&gt; &quot;x&quot; &#39;y&apos;", "<b> \"x\" 'y'"},
      {"&#xAC00;&#44032;", "가가"},
      {"&unknown; & alone &#xZZ;", "&unknown; & alone &#xZZ;"},
      {"a&nbsp;b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::api::decodeHtmlEntities(c.in), c.decoded) << c.in;
  EXPECT_EQ(net::api::doubleAmpersands(net::api::decodeHtmlEntities("Tom &amp; Jerry")), "Tom && Jerry");
}

TEST_F(RequestsTest, SignInFormsSendTheirParametersInOrder) {
  // The service keeps secrets out of its records; a relay in front of it sees the raw bodies.
  RelayServer relay(env.service().tlsFiles().serverCert, env.service().tlsFiles().serverKey, env.apiHost(),
                    [](const RelayRequest&) { return RelayReply{}; });
  Global::instance().apiHost_ = relay.host();
  auto typed = net::api::requestMemberLogin(net::api::typedLoginRequest("demo", "zemyo1234"));
  ASSERT_TRUE(typed.success());
  EXPECT_EQ(typed.member.memberId, "demo");
  EXPECT_TRUE(typed.member.adult);
  EXPECT_FALSE(typed.member.uno.empty());
  EXPECT_FALSE(typed.member.token.empty());
  EXPECT_EQ(typed.dataText.front(), '{');
  EXPECT_NE(typed.dataText.find("\"MemUno\""), std::string::npos);

  // The name's ';' travels escaped as %3B, as the check on seen[1] shows.
  auto web = net::api::requestMemberLogin(net::api::webLoginRequest("demo-social-ticket", "demo;x", "O"));
  EXPECT_TRUE(web.success()) << web.code;

  auto wrong = net::api::requestMemberLogin(net::api::typedLoginRequest("demo", "nope"));
  EXPECT_FALSE(wrong.success());
  EXPECT_EQ(wrong.code, "I00001");
  // Settings point back at the service before the relay's scope ends.
  env.pointSettingsAtService();

  const auto seen = relay.seen();
  // Three requests: typed, web, and the wrong password. Only the first two bodies are checked.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(ownPart(seen[0].body), "&uxd=demo&uxx=zemyo1234");
  EXPECT_NE(seen[0].body.find("&uxslk=&"), std::string::npos);  // a guest's key is empty but present
  EXPECT_EQ(ownPart(seen[1].body), "&uxt=demo-social-ticket&uxn=demo%3Bx&uxd=O");
}

TEST_F(RequestsTest, KoreanMemberIdIsSentInTheKoreanCodePage) {
  auto r = net::api::requestMemberLogin(net::api::typedLoginRequest("제묘회원", "비밀번호1"));
  EXPECT_TRUE(r.success()) << r.code;
  const auto recorded = env.requests("/pcplayer/auth/j_Member_Login.json");
  ASSERT_EQ(recorded.size(), 1u);
  // 17 characters are "&uxd=" (5) plus four escapes of 3 each, which covers the first two
  // syllables.
  EXPECT_EQ(ownPart(recorded[0].body).substr(0, 17), "&uxd=%C1%A6%B9%A6");
}

TEST_F(RequestsTest, SongListReadsRowsAndTheRightsHolderCode) {
  // Song ids are joined by ';' and travel as %3B in xgnm.
  auto r = net::api::requestSongList("30000001;30000005");
  ASSERT_TRUE(r.success());
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].songId, "30000001");
  EXPECT_EQ(r.rows[0].song, "새벽 산책");
  EXPECT_EQ(r.rows[0].duration, "95");
  EXPECT_EQ(r.rows[1].adltYN, "Y");
  EXPECT_EQ(ownPart(env.requests("/pcplayer/player/jPlayerSongList.json")[0].body), "&xgnm=30000001%3B30000005");

  // A song held back by its rights holder comes back flagged, with no rows.
  auto held = net::api::requestSongList("30000025");
  EXPECT_TRUE(held.blockedByRightsHolder());
  EXPECT_TRUE(held.rows.empty());
}

TEST_F(RequestsTest, StreamInformationOfAMemberAndOfAGuest) {
  auto guest = net::api::requestStreamInfo("30000001", 320, "");
  ASSERT_TRUE(guest.accepted());
  EXPECT_TRUE(guest.info.preview);
  EXPECT_EQ(guest.info.songDuration, 60);  // a guest hears the minute preview
  const auto body = env.requests("/pcplayer/player/jStmInfo.json")[0].body;
  // bit and cdn are sent as given and fixed; ualt is present even when it is empty.
  EXPECT_EQ(ownPart(body), "&bit=320&cdn=http&xgnm=30000001&ualt=");

  const std::string uno = signInForRequests("demo");
  auto member = net::api::requestStreamInfo("30000003", 320, "");
  ASSERT_TRUE(member.accepted()) << member.code;
  EXPECT_FALSE(member.info.preview);
  EXPECT_TRUE(member.info.licensed);
  EXPECT_EQ(member.info.songDuration, 45);
  EXPECT_GT(member.info.logSecond, 0);
  EXPECT_FALSE(member.info.logParam.empty());
  // rfind(prefix, 0) == 0 is a starts-with check: the stream address points at the local service.
  EXPECT_EQ(member.info.streamUrl.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(member.info.albumImagePath82.rfind("//127.0.0.1:", 0), 0u);
  // Catalogue lyrics carry "&", which reaches window texts doubled.
  auto lyricSong = net::api::requestStreamInfo("30000001", 320, "");
  EXPECT_EQ(env.requests("/pcplayer/player/jStmInfo.json").back().member, uno);
  (void)lyricSong;

  // Without a stream address the service sends no LOG_SECOND: the item gets -1.
  auto restricted = net::api::requestStreamInfo("30000008", 320, "");
  ASSERT_TRUE(restricted.accepted());
  EXPECT_FALSE(restricted.info.licensed);
  EXPECT_EQ(restricted.info.logSecond, -1);
}

TEST_F(RequestsTest, LyricsAndTheirAbsence) {
  // The text starts with the common parameters and carries the song as songid. fetchLyrics gives
  // no value for a song without lyrics, as 30000007 shows.
  const auto text = net::api::lyricsRequestText("30000001");
  EXPECT_NE(text.find("&songid=30000001"), std::string::npos);
  EXPECT_EQ(text.rfind("svc=WA&apvn=", 0), 0u);
  auto lyrics = net::api::fetchLyrics(text);
  ASSERT_TRUE(lyrics.has_value());
  EXPECT_FALSE(lyrics->empty());
  EXPECT_FALSE(net::api::fetchLyrics(net::api::lyricsRequestText("30000007")).has_value());
}

// The image host serves PNG for some albums and JPEG for others; both become the item's picture
// with the album's colour.
TEST_F(RequestsTest, AlbumPictureIsDecodedWhateverKindTheHostSends) {
  signInForRequests("demo");
  for (const char* song : {"30000003", "30000006"}) {
    auto info = net::api::requestStreamInfo(song, 320, "");
    ASSERT_TRUE(info.accepted()) << song;
    PlayPicture picture;
    std::uint32_t color = 0;
    ASSERT_TRUE(net::api::fetchAlbumPicture("https:" + info.info.albumImagePath82, picture, color))
        << song << " " << info.info.albumImagePath82;
    EXPECT_EQ(picture.width, 70);
    EXPECT_EQ(picture.height, 70);
    EXPECT_EQ(picture.pixels.size(), PlayItem::kSongImageBytes);
    EXPECT_NE(color, 0u) << song;
  }
  // One of them is a JPEG at the address the player is given.
  auto jpeg = net::api::requestStreamInfo("30000006", 320, "");
  EXPECT_NE(jpeg.info.albumImagePath82.find(".jpg"), std::string::npos) << jpeg.info.albumImagePath82;
  PlayPicture none;
  std::uint32_t color = 0;
  // Same folder, but a file that does not exist there, so the fetch reports failure.
  const std::string bad = "https:" + jpeg.info.albumImagePath82.substr(0, jpeg.info.albumImagePath82.rfind('/')) + "/none.png";
  EXPECT_FALSE(net::api::fetchAlbumPicture(bad, none, color));
}

TEST_F(RequestsTest, LikeThenCancelAndRepeatedLikeCountsAsToggled) {
  signInForRequests("demo");
  EXPECT_TRUE(net::api::likeToggled(net::api::requestLike("30000001", false)));
  auto again = net::api::requestLike("30000001", false);
  // A second like of an already liked song answers E00021, which likeToggled still treats as a
  // toggle.
  EXPECT_EQ(again.code, "E00021");
  EXPECT_TRUE(net::api::likeToggled(again));
  EXPECT_TRUE(net::api::likeToggled(net::api::requestLike("30000001", true)));
  const auto likes = env.requests("/Includes/Commons/Module/jMusicLikeProc.json");
  ASSERT_EQ(likes.size(), 2u);
  EXPECT_NE(ownPart(likes[0].body).find("&mltp=SONG_LIKE&mlsq=30000001"), std::string::npos);
  // The liked-song parameters come after the member number, which opens the request's own part.
  EXPECT_EQ(ownPart(likes[0].body).rfind("&unm=", 0), 0u);
}

TEST_F(RequestsTest, MyAlbumsAddNewAlbumAndTheServiceVerdicts) {
  signInForRequests("demo");
  auto albums = net::api::requestMyAlbums();
  ASSERT_EQ(albums.code, "0");
  ASSERT_FALSE(albums.albums.empty());
  EXPECT_EQ(albums.albums[0].second, "내 앨범");  // "&nbsp;" in the title shows as a blank
  const std::string id = albums.albums[0].first;

  // Each song adds a 'W' to mxlopths and a '1' to mxflgs; all three lists are ';'-joined and
  // escaped.
  auto added = net::api::requestAddToMyAlbum(id, {"30000001", "30000002"});
  EXPECT_EQ(added.code, "0");
  EXPECT_EQ(added.okCount, 2);
  EXPECT_NE(env.requests("/pcplayer/myMusic/jMyAlbumSongAdd.json")[0].body.find(
                "&xgnms=30000001%3B30000002&mxlopths=W%3BW&mxflgs=1%3B1"),
            std::string::npos);
  // The verdicts are counted: overlapCount for a song already in the album, noDataCount for an
  // unknown album, and code M00002 for song 30000008.
  EXPECT_EQ(net::api::requestAddToMyAlbum(id, {"30000001"}).overlapCount, 1);
  EXPECT_EQ(net::api::requestAddToMyAlbum("999999", {"30000001"}).noDataCount, 1);
  EXPECT_EQ(net::api::requestAddToMyAlbum(id, {"30000008"}).code, "M00002");

  auto created = net::api::requestNewAlbum("여름 노래");
  EXPECT_FALSE(created.albumId.empty());
}

TEST_F(RequestsTest, PlayListSyncRoundTripAndEmptyList) {
  signInForRequests("demo");
  // S00004 is the answer while the member has no stored list.
  EXPECT_EQ(net::api::requestSyncDownload().code, "S00004");
  // Entries are either a song id or a local file. In lsi a file shows as 0, and in llp a catalogue
  // song shows as N. Both lists are comma-joined and escaped, with '.' sent as %2E.
  auto up = net::api::requestSyncUpload({{"30000001", ""}, {"", "/music/a b.mp3"}, {"30000002", ""}});
  EXPECT_EQ(up.code, "0");
  EXPECT_NE(env.requests("/pcplayer/player/jPlayerSyncListProc.json")[0].body.find(
                "&sptf=4&lsi=30000001%2C0%2C30000002&llp=N%2C%2Fmusic%2Fa%20b%2Emp3%2CN"),
            std::string::npos);
  auto down = net::api::requestSyncDownload();
  EXPECT_EQ(down.code, "0");
  // The download joins the same lists with ';'.
  EXPECT_EQ(down.songIds, "30000001;0;30000002");
  EXPECT_EQ(down.files, "N;/music/a b.mp3;N");
}

TEST_F(RequestsTest, AnswersInTheOtherEnvelopeOrUnreadable) {
  // "0" is a success of the sign-in like "A00001".
  RelayServer relay(env.service().tlsFiles().serverCert, env.service().tlsFiles().serverKey, env.apiHost(),
                    [](const RelayRequest& r) {
                      // The relay answers every request itself: sign-in gets a resultCode "0"
                      // envelope and everything else gets a body that is not JSON.
                      RelayReply reply;
                      reply.action = RelayReply::Answer;
                      if (r.path == "/pcplayer/auth/j_Member_Login.json")
                        reply.body =
                            R"({"resultCode":"0","RetType":"DataSet","DataSet":{"DATA":{"MemUno":"77","MemToken":"t","MemId":"x","MemAdult":"Y","MemAdultChk":"Y","MemConf":"1","MemProd":"0","stmAbusingCnt":"9"}}})";
                      else
                        reply.body = "<html>not json</html>";
                      return reply;
                    });
  Global::instance().apiHost_ = relay.host();
  auto r = net::api::requestMemberLogin(net::api::typedLoginRequest("x", "y"));
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.member.uno, "77");
  EXPECT_TRUE(r.member.memConf);
  EXPECT_TRUE(r.member.memProd);
  EXPECT_EQ(r.member.abusingCount, 9);
  // A 200 status with an unreadable body is reported as not parsed and not accepted.
  auto info = net::api::requestStreamInfo("1", 320, "");
  EXPECT_EQ(info.status, 200);
  EXPECT_FALSE(info.parsed);
  EXPECT_FALSE(info.accepted());
  env.pointSettingsAtService();
}

TEST_F(RequestsTest, VideoRequestsSendTheirFixedParts) {
  auto list = net::api::requestVideoList("50000001;50000002");
  EXPECT_TRUE(list.success());
  EXPECT_TRUE(list.rows.empty());  // the demo catalogue has no videos
  // The video list always adds pt=1 after the ids.
  EXPECT_EQ(ownPart(env.requests("/pcplayer/player/jPlayerMvList.json")[0].body), "&xgnm=50000001%3B50000002&pt=1");

  auto info = net::api::requestVideoStreamInfo("50000001", 1500, "");
  EXPECT_FALSE(info.accepted());
  EXPECT_EQ(info.code, "E00004");
  EXPECT_EQ(info.retMsg, "영상 정보가 없습니다.");
  // Like song stream info, the video request sends bit, cdn, the id and an empty ualt.
  EXPECT_EQ(ownPart(env.requests("/pcplayer/player/jMvStmInfo.json")[0].body), "&bit=1500&cdn=http&mv=50000001&ualt=");

  auto artist = net::api::requestArtistVideos("10000001");
  EXPECT_EQ(artist.code, "0");
  EXPECT_EQ(env.requests("/pcplayer/player/jArtistRelateMvList.json")[0].field("xxnm"), "10000001");
}
