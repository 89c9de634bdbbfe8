// The API, image and download hosts over real HTTPS / HTTP, as the player speaks to them: sign-in
// codes, the session key, stream information, play reports, my music, uploads and downloads.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <ctime>
#include <memory>

#include "service/form.h"
#include "service/session_cipher.h"
#include "support/service_fixture.h"
#include "tests/service/https_client.h"

using testsupport::plainHttp;
using testsupport::ServiceFixture;

namespace {

struct MemberSession {
  std::string uno, token, sid, loginTime;
};

// Formats the local clock shifted by minutesFromNow minutes with strftime. For example, a shift of
// 2 at 10:59 gives 1101 in the %H%M part. A negative shift gives an earlier time.
std::string stamp(const char* format, int minutesFromNow = 0) {
  std::time_t t = std::time(nullptr) + minutesFromNow * 60;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // 32 bytes is enough for every format used here; the longest, %Y%m%d%H%M%S, is 14 characters
  // plus the terminator.
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// A reply as the tests see it: the HTTP status, the raw text (kept for failure messages and
// substring checks) and that text parsed as JSON.
struct Answer {
  int status = 0;
  std::string body;
  rapidjson::Document json;
  // Walks up to three nested object keys, stopping at the first null key. text("Result",
  // "RetCode") reads json["Result"]["RetCode"]. An absent key or a non-object on the way gives
  // "<missing>", and a final value that is not a string gives "<not text>". Tests can therefore
  // compare against these markers instead of reading absent members.
  std::string text(const char* a, const char* b = nullptr, const char* c = nullptr) const {
    const rapidjson::Value* v = &json;
    for (const char* key : {a, b, c}) {
      if (!key) break;
      if (!v->IsObject() || !v->HasMember(key)) return "<missing>";
      v = &(*v)[key];
    }
    return v->IsString() ? v->GetString() : "<not text>";
  }
  // DataSet -> DATA as one object or the first of an array.
  const rapidjson::Value& row(size_t i = 0) const {
    // The index is used only when DATA is an array; for a single object every i returns that same
    // object.
    const auto& data = json["DataSet"]["DATA"];
    return data.IsArray() ? data[static_cast<rapidjson::SizeType>(i)] : data;
  }
};

class Client {
public:
  explicit Client(const ServiceFixture& svc) : svc_(svc), cipher_(svc.secret()) {}

  // Builds the uxslk session key from the current minute as MMDDHHMM shifted by minutesOff, then
  // uno, token, sid and loginTime, all joined by "^" and encrypted with the fixture's secret. A
  // guest (empty uno) gets an empty key. Tests vary minutesOff to probe how much clock difference
  // the service accepts.
  std::string key(const MemberSession& s, int minutesOff = 0) const {
    if (s.uno.empty()) return {};
    return cipher_.encrypt(stamp("%m%d%H%M", minutesOff) + "^" + s.uno + "^" + s.token + "^" + s.sid + "^" + s.loginTime);
  }

  // The player's body: common parameters, then the request's own, every value as CP949 bytes
  // percent-encoded.
  std::string body(const MemberSession& s, const std::vector<std::pair<std::string, std::string>>& params,
                   const std::string& keyText) const {
    // Only the values pass through enc; the parameter names are written as they are, and the key
    // is put before the request's own parameters.
    std::string b = "svc=WA&apvn=" + enc("1.0.0.1") + "&ovn=" + enc("10.0") + "&uxslk=" + enc(keyText);
    (void)s;
    // Parameters keep the order given, and an empty value still yields "&k=" so the service sees
    // the field.
    for (const auto& [k, v] : params) b += "&" + k + "=" + enc(v);
    return b;
  }

  // The key is rebuilt on every call, so each request carries the current minute.
  Answer post(const std::string& path, const MemberSession& s,
              const std::vector<std::pair<std::string, std::string>>& params = {}, int minutesOff = 0) const {
    return postRaw(path, body(s, params, key(s, minutesOff)));
  }

  Answer postRaw(const std::string& path, const std::string& raw,
                 const std::string& type = "application/x-www-form-urlencoded") const {
    auto r = servicetest::httpsRequest(svc_.caFile(), "127.0.0.1", svc_.apiPort(), "POST", path, raw, type);
    Answer a;
    a.status = r.status;
    a.body = r.body;
    // A transport error marks the test as failed without stopping it; the answer is still returned
    // with whatever status and body arrived.
    EXPECT_TRUE(r.error.empty()) << r.error;
    a.json.Parse(r.body.c_str());
    return a;
  }

  Answer signIn(const std::string& id, const std::string& password) const {
    // Signs in as a guest, so uxslk is empty, with the id in uxd and the password in uxx.
    return post("/pcplayer/auth/j_Member_Login.json", {}, {{"uxd", id}, {"uxx", password}});
  }

  // Signs in and turns the first DataSet row into a session. On any result other than A00001 it
  // records a failure and returns an empty session, which later requests treat as a guest.
  MemberSession signedIn(const std::string& id, const std::string& password = "zemyo1234") const {
    Answer a = signIn(id, password);
    EXPECT_EQ(a.text("resultCode"), "A00001") << a.body;
    MemberSession s;
    if (a.text("resultCode") != "A00001") return s;
    s.uno = a.row()["MemUno"].GetString();
    s.token = a.row()["MemToken"].GetString();
    s.sid = a.row()["MemId"].GetString();
    // The sign-in time comes from the test's own clock, not from the answer; the key carries it as
    // yyyymmddHHMMSS.
    s.loginTime = stamp("%Y%m%d%H%M%S");
    return s;
  }

  // Converts the text to CP949 bytes before percent-encoding, so Korean text travels as the player
  // sends it.
  static std::string enc(const std::string& utf8) { return service::percentEncode(*service::utf8ToCp949(utf8)); }

private:
  // Held by reference: the fixture must outlive the client, and SetUp ensures this by making a new
  // client from the suite-wide fixture.
  const ServiceFixture& svc_;
  service::SessionCipher cipher_;
};

// Reads one inspection API path and parses its body as JSON for record checks.
rapidjson::Document inspectJson(const ServiceFixture& svc, const std::string& path) {
  rapidjson::Document d;
  d.Parse(svc.inspect(path).body.c_str());
  return d;
}

const char* kStmInfo = "/pcplayer/player/jStmInfo.json";

}  // namespace

// One service process serves the whole suite; each test resets its state and gets a fresh client,
// so records and counters start empty.
class ApiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { svc = std::make_unique<ServiceFixture>(); }
  static void TearDownTestSuite() { svc.reset(); }
  void SetUp() override {
    // ASSERT in SetUp skips the test body when the service did not start or could not be reset,
    // instead of running against leftover state.
    ASSERT_TRUE(svc->ok()) << svc->error();
    ASSERT_TRUE(svc->reset());
    client = std::make_unique<Client>(*svc);
  }
  static std::unique_ptr<ServiceFixture> svc;
  std::unique_ptr<Client> client;
};
std::unique_ptr<ServiceFixture> ApiTest::svc;

TEST_F(ApiTest, SignInCodes) {
  struct Case {
    const char* id;
    const char* password;
    const char* code;
  } cases[] = {
      {"demo", "zemyo1234", "A00001"},    {"demo", "wrong", "I00001"},      {"nobody", "zemyo1234", "I00001"},
      {"withdrawn", "zemyo1234", "I00002"}, {"child", "zemyo1234", "I00003"}, {"notice", "zemyo1234", "I00006"},
      {"제묘회원", "비밀번호1", "A00001"},   {"demo", "", "I00001"},
  };
  // SCOPED_TRACE labels any failure with the id/password pair of that case.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.password);
    Answer a = client->signIn(c.id, c.password);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.text("resultCode"), c.code) << a.body;
  }
  Answer notice = client->signIn("notice", "zemyo1234");
  // The notice member's message carries an HTML line break for the player to show.
  EXPECT_NE(notice.text("resultMsgCode").find("<br/>"), std::string::npos);
  Answer ok = client->signIn("demo", "zemyo1234");
  EXPECT_EQ(ok.text("RetType"), "DataSet");
  EXPECT_STREQ(ok.row()["MemId"].GetString(), "demo");
  EXPECT_STREQ(ok.row()["MemAdult"].GetString(), "Y");
  // The session token must be 32 characters long.
  EXPECT_EQ(std::string(ok.row()["MemToken"].GetString()).size(), 32u);
  // The player cuts the data object out of the text: it must be the compact {"DATA":{...}} form.
  EXPECT_NE(ok.body.find("{\"DATA\":{"), std::string::npos);
  Answer abuser = client->signIn("abuser", "zemyo1234");
  // A member with abuse records gets the count in the sign-in row.
  EXPECT_STREQ(abuser.row()["stmAbusingCnt"].GetString(), "3");
  // The inspection API records every sign-in, but never the password.
  auto requests = svc->inspect("/requests?path=/pcplayer/auth/j_Member_Login.json").body;
  EXPECT_NE(requests.find("\"uxd\":\"demo\""), std::string::npos);
  EXPECT_EQ(requests.find("zemyo1234"), std::string::npos);
  EXPECT_NE(requests.find("uxx=****"), std::string::npos);
}

TEST_F(ApiTest, WebPageSignIn) {
  rapidjson::Document issued;
  // The inspection API issues a web sign-in ticket for member minor. Its uxt, uxn and uxd values
  // are then posted in place of a password.
  issued.Parse(svc->inspectPost("/web-ticket", "member=minor&provider=F").body.c_str());
  ASSERT_TRUE(issued.HasMember("uxt"));
  const std::string login = "/pcplayer/auth/j_Member_Login.json";
  Answer ok = client->post(login, {}, {{"uxt", issued["uxt"].GetString()}, {"uxn", issued["uxn"].GetString()},
                                       {"uxd", issued["uxd"].GetString()}});
  EXPECT_EQ(ok.text("resultCode"), "A00001") << ok.body;
  EXPECT_STREQ(ok.row()["MemId"].GetString(), "minor");
  // A fixed ticket that belongs to demo; it is reused below with another member's uxn to show the
  // pairing is checked.
  Answer demo = client->post(login, {}, {{"uxt", "demo-social-ticket"}, {"uxn", "demo;O"}, {"uxd", "O"}});
  EXPECT_EQ(demo.text("resultCode"), "A00001");
  // A ticket only signs in the member it was made for.
  Answer wrong = client->post(login, {}, {{"uxt", "demo-social-ticket"}, {"uxn", "minor;O"}, {"uxd", "O"}});
  EXPECT_NE(wrong.text("resultCode"), "A00001");
  Answer unknown = client->post(login, {}, {{"uxt", "nope"}, {"uxn", "demo;O"}, {"uxd", "O"}});
  EXPECT_NE(unknown.text("resultCode"), "A00001");
}

TEST_F(ApiTest, FailedAttemptsAreCountedPerMember) {
  std::vector<std::string> codes;
  // Eleven wrong passwords for one member, keeping each result code in order.
  for (int i = 1; i <= 11; ++i) codes.push_back(client->signIn("minor", "bad").text("resultCode"));
  // Attempts 1 to 4 give I00001 and attempts 5 to 9 give I00005. The tenth locks the account with
  // I00010; the eleventh code is collected but not checked.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(codes[i], "I00001") << i;
  for (int i = 4; i < 9; ++i) EXPECT_EQ(codes[i], "I00005") << i;
  EXPECT_EQ(codes[9], "I00010");
  // Ten failures lock the account; another member is not affected.
  EXPECT_EQ(client->signIn("minor", "zemyo1234").text("resultCode"), "I00010");
  EXPECT_EQ(client->signIn("demo", "zemyo1234").text("resultCode"), "A00001");
  // Below ten, a correct password signs in and clears the count.
  for (int i = 0; i < 5; ++i) client->signIn("unverified", "bad");
  EXPECT_EQ(client->signIn("unverified", "zemyo1234").text("resultCode"), "A00001");
  EXPECT_EQ(client->signIn("unverified", "bad").text("resultCode"), "I00001");
}

TEST_F(ApiTest, SessionKeyIdentifiesTheMemberOrFallsBackToGuest) {
  MemberSession demo = client->signedIn("demo");
  // Copies of the valid session with a made-up token or with another member's id; each must fall
  // back to guest.
  MemberSession forged = demo;
  forged.token = "00000000000000000000000000000000";
  MemberSession otherSid = demo;
  otherSid.sid = "minor";
  // Each case sends stream information with the key's minute shifted by minutesOff. A 2-minute
  // shift still identifies the member; 30 minutes either way gives a guest.
  struct Case {
    const char* what;
    MemberSession session;
    int minutesOff;
    bool member;
  } cases[] = {{"valid", demo, 0, true},          {"two minutes off", demo, 2, true},
               {"stale", demo, -30, false},       {"future", demo, 30, false},
               {"unknown token", forged, 0, false}, {"wrong id", otherSid, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = client->post(kStmInfo, c.session, {{"bit", "320"}, {"cdn", "http"}, {"xgnm", "30000002"}, {"ualt", ""}},
                            c.minutesOff);
    // A bad key is never an error: RetCode stays 0 and only the preview flag shows the downgrade
    // to guest.
    EXPECT_EQ(a.text("Result", "RetCode"), "0");
    // A member with a plan gets the full song; a guest the preview.
    EXPECT_EQ(a.text("DATA0", "PREVIEW_YN"), c.member ? "N" : "Y");
  }
  // A key made with another secret is a guest's as well.
  service::SessionCipher other("another secret");
  // The same key layout as Client::key, but encrypted with a different secret, so the service
  // cannot read it.
  std::string key = other.encrypt(stamp("%m%d%H%M") + "^" + demo.uno + "^" + demo.token + "^demo^" + demo.loginTime);
  // postRaw with body() lets the test put its own key into an otherwise normal request.
  Answer a = client->postRaw(kStmInfo, client->body(demo, {{"bit", "320"}, {"cdn", "http"}, {"xgnm", "30000002"}}, key));
  EXPECT_EQ(a.text("DATA0", "PREVIEW_YN"), "Y");
  // A Korean member id works whether the key's text was UTF-8 or CP949.
  MemberSession korean = client->signedIn("제묘회원", "비밀번호1");
  // Builds the key text for a Korean id twice, once left as UTF-8 and once converted to CP949
  // before encryption; both forms must identify the member.
  for (bool cp949 : {false, true}) {
    std::string text = stamp("%m%d%H%M") + "^" + korean.uno + "^" + korean.token + "^" + korean.sid + "^" + korean.loginTime;
    if (cp949) text = *service::utf8ToCp949(text);
    std::string koreanKey = service::SessionCipher(svc->secret()).encrypt(text);
    Answer k = client->postRaw(kStmInfo, client->body(korean, {{"bit", "320"}, {"xgnm", "30000002"}}, koreanKey));
    EXPECT_EQ(k.text("DATA0", "PREVIEW_YN"), "N") << (cp949 ? "CP949" : "UTF-8");
  }
  // Automatic sign-in with the key alone.
  Answer automatic = client->post("/pcplayer/auth/j_Member_Login.json", demo);
  EXPECT_EQ(automatic.text("resultCode"), "A00001");
  EXPECT_STREQ(automatic.row()["MemToken"].GetString(), demo.token.c_str());
  EXPECT_NE(client->post("/pcplayer/auth/j_Member_Login.json", forged).text("resultCode"), "A00001");
}

TEST_F(ApiTest, StreamInformationCases) {
  // The default-constructed guest has an empty uno, so its requests carry an empty key.
  MemberSession demo = client->signedIn("demo"), minor = client->signedIn("minor"), guest;
  MemberSession freeMember = client->signedIn("free");
  struct Case {
    const char* what;
    const MemberSession* who;
    const char* song;
    const char* bit;
    const char* urlEnd;  // "" when no stream address may be given
    const char* field;
    const char* value;
  } cases[] = {
      {"member 320", &demo, "30000002", "320", "/songs/30000002_320.mp3", "PREVIEW_YN", "N"},
      {"member 192", &demo, "30000002", "192", "/songs/30000002_192.mp3", "SONG_DURATION", "78"},
      {"any other bit is 320", &demo, "30000002", "256", "/songs/30000002_320.mp3", "LICENSE_YN", "Y"},
      {"guest preview", &guest, "30000002", "320", "/songs/30000002_preview.mp3", "SONG_DURATION", "60"},
      {"member without plan", &freeMember, "30000002", "320", "/songs/30000002_preview.mp3", "FULLSTREAMSVCYN", "N"},
      {"preview song", &demo, "30000011", "320", "/songs/30000011_preview.mp3", "PREVIEW_YN", "Y"},
      {"adult song, adult", &demo, "30000005", "320", "/songs/30000005_320.mp3", "ADULT_YN", "Y"},
      {"adult song, minor", &minor, "30000005", "320", "", "ADULT_YN", "Y"},
      {"adult song, guest", &guest, "30000005", "320", "", "ADULT_YN", "Y"},
      {"no licence", &demo, "30000008", "320", "", "LICENSE_YN", "N"},
      {"paid plan", &demo, "30000013", "320", "/songs/30000013_320.mp3", "DPMRSTM_YN", "Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = client->post(kStmInfo, *c.who, {{"bit", c.bit}, {"cdn", "http"}, {"xgnm", c.song}, {"ualt", ""}});
    ASSERT_EQ(a.text("Result", "RetCode"), "0") << a.body;
    EXPECT_EQ(a.text("Result", "RetType"), "DATA");
    EXPECT_EQ(a.text("DATA0", c.field), c.value);
    std::string url = a.text("DATA0", "STREAMING_MP3_URL");
    // When a stream address is expected, it must be the fixture's content URL for that path and
    // come with both log fields. Otherwise the URL is empty and LOG_SECOND is absent.
    if (*c.urlEnd) {
      EXPECT_EQ(url, svc->contentUrl(c.urlEnd));
      EXPECT_NE(a.text("DATA0", "LOG_PARAM"), "<missing>");
      EXPECT_NE(a.text("DATA0", "LOG_SECOND"), "<missing>");
    } else {
      EXPECT_EQ(url, "");
      EXPECT_EQ(a.text("DATA0", "LOG_SECOND"), "<missing>");
    }
    // Album image paths are scheme-relative, starting with //.
    EXPECT_EQ(a.text("DATA0", "ABM_IMG_PATH").substr(0, 2), "//");
  }
  // An unknown song id gives a non-zero RetCode together with a message.
  Answer unknown = client->post(kStmInfo, demo, {{"bit", "320"}, {"cdn", "http"}, {"xgnm", "123"}});
  EXPECT_NE(unknown.text("Result", "RetCode"), "0");
  EXPECT_NE(unknown.text("Result", "RetMsg"), "<missing>");
  Answer lyrics = client->post(kStmInfo, demo, {{"bit", "320"}, {"cdn", "http"}, {"xgnm", "30000001"}});
  // Lyrics arrive already marked up, with <br> line breaks and & escaped as &amp;.
  EXPECT_NE(lyrics.text("DATA0", "LYRICS").find("<br>"), std::string::npos);
  EXPECT_NE(lyrics.text("DATA0", "LYRICS").find("&amp;"), std::string::npos);
}

TEST_F(ApiTest, SecondClientTakesOverTheStream) {
  MemberSession first = client->signedIn("demo");
  // Signing in twice as the same member gives two sessions, standing for two players.
  MemberSession second = client->signedIn("demo");
  const std::vector<std::pair<std::string, std::string>> song = {{"bit", "320"}, {"cdn", "http"}, {"xgnm", "30000003"}};
  Answer one = client->post(kStmInfo, first, song);
  ASSERT_EQ(one.text("Result", "RetCode"), "0");
  // The second client is asked whether to take over, and gets no stream yet.
  Answer two = client->post(kStmInfo, second, song);
  ASSERT_EQ(two.text("Result", "RetCode"), "A00003") << two.body;
  // The second session is answered with A00003 and a take-over token in ANOTHER_CHK, instead of a
  // stream.
  std::string takeOver = two.text("DATA0", "ANOTHER_CHK");
  ASSERT_FALSE(takeOver.empty());
  EXPECT_EQ(two.text("DATA0", "STREAMING_MP3_URL"), "");
  // It repeats the request with ualt and the token as its new Token.
  MemberSession taken = second;
  // The take-over token replaces the session's token inside the key and is also sent as ualt; the
  // stream is granted only with both.
  taken.token = takeOver;
  auto withUalt = song;
  withUalt.emplace_back("ualt", takeOver);
  Answer three = client->post(kStmInfo, taken, withUalt);
  EXPECT_EQ(three.text("Result", "RetCode"), "0") << three.body;
  EXPECT_EQ(three.text("DATA0", "PREVIEW_YN"), "N");
  // The first client is now a guest.
  Answer old = client->post(kStmInfo, first, song);
  // After the take-over, the first session's key no longer matches, so it gets a guest's preview.
  EXPECT_EQ(old.text("DATA0", "PREVIEW_YN"), "Y");
  // A made-up ualt takes nothing over.
  MemberSession fake = second;
  // A made-up token is placed in both the key and ualt, so only the token's validity is being
  // tested.
  fake.token = "ffffffffffffffffffffffffffffffff";
  auto bad = song;
  bad.emplace_back("ualt", fake.token);
  EXPECT_EQ(client->post(kStmInfo, fake, bad).text("DATA0", "PREVIEW_YN"), "Y");
}

TEST_F(ApiTest, PlayReportsAreRecordedInOrderAndAnswered) {
  MemberSession demo = client->signedIn("demo");
  Answer info = client->post(kStmInfo, demo, {{"bit", "320"}, {"cdn", "http"}, {"xgnm", "30000002"}});
  // LOG_PARAM comes from a stream information answer, and the play log below must echo it back
  // unchanged.
  const std::string logParam = info.text("DATA0", "LOG_PARAM");
  EXPECT_EQ(client->post("/pcplayer/player/jStmCntProc.json", demo,
                         {{"unm", demo.uno}, {"xgnm", "30000002"}, {"axnm", "20000001"}, {"xxnm", "10000001"}, {"stmf", ""}})
                .text("Result", "RetCode"),
            "0");
  Answer log = client->post("/pcplayer/player/jStmLog.json", demo, {{"LOG_PARAM", logParam}});
  EXPECT_EQ(log.text("Result", "RetCode"), "0");
  EXPECT_EQ(log.text("DATA1", "rtnCd"), "0");
  // Only the HTTP status of the full-stream log is checked.
  EXPECT_EQ(client->post("/pcplayer/player/jFullStmLog.json", demo, {{"unm", demo.uno}, {"xgnm", "30000002"}}).status, 200);
  // A forged parameter is refused inside the answer.
  EXPECT_EQ(client->post("/pcplayer/player/jStmLog.json", demo, {{"LOG_PARAM", logParam + "0"}}).text("DATA1", "rtnCd"),
            "9001");

  auto reports = inspectJson(*svc, "/reports");
  ASSERT_TRUE(reports.IsArray());
  // Four records include the refused play log, so reports are recorded even when their content is
  // refused.
  ASSERT_EQ(reports.Size(), 4u);
  EXPECT_STREQ(reports[0]["path"].GetString(), "/pcplayer/player/jStmCntProc.json");
  EXPECT_STREQ(reports[1]["path"].GetString(), "/pcplayer/player/jStmLog.json");
  EXPECT_STREQ(reports[2]["path"].GetString(), "/pcplayer/player/jFullStmLog.json");
  EXPECT_STREQ(reports[0]["member"].GetString(), demo.uno.c_str());
  EXPECT_STREQ(reports[1]["fields"]["LOG_PARAM"].GetString(), logParam.c_str());
  // seq numbers rise in arrival order, which is how the report order is proven.
  EXPECT_LT(reports[0]["seq"].GetInt64(), reports[1]["seq"].GetInt64());
  // Each record keeps the raw request body as well as the parsed fields.
  EXPECT_NE(std::string(reports[2]["body"].GetString()).find("&xgnm=30000002"), std::string::npos);
}

TEST_F(ApiTest, PlayLogNoticesByPlan) {
  // For each plan, the same LOG_PARAM is reported twice, and the named DATA1 counter is read after
  // each report. For the free and counted members it drops by one each time; for the paid-plan
  // song it rises by one.
  struct Case {
    const char* member;
    const char* song;
    const char* key;
    const char* first;
    const char* second;
  } cases[] = {{"free", "30000002", "FULLTRACK_STMCNT", "2", "1"},
               {"counted", "30000002", "RemainCnt", "19", "18"},
               {"demo", "30000013", "DPMRSTM_CNT", "1", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    MemberSession s = client->signedIn(c.member);
    std::string param =
        client->post(kStmInfo, s, {{"bit", "320"}, {"cdn", "http"}, {"xgnm", c.song}}).text("DATA0", "LOG_PARAM");
    EXPECT_EQ(client->post("/pcplayer/player/jStmLog.json", s, {{"LOG_PARAM", param}}).text("DATA1", c.key), c.first);
    EXPECT_EQ(client->post("/pcplayer/player/jStmLog.json", s, {{"LOG_PARAM", param}}).text("DATA1", c.key), c.second);
  }
}

TEST_F(ApiTest, LikesMyAlbumsAndSync) {
  MemberSession demo = client->signedIn("demo");
  const std::string likeProc = "/Includes/Commons/Module/jMusicLikeProc.json";
  const std::string likeCancel = "/Includes/Commons/Module/jMusicLikeCancel.json";
  std::vector<std::pair<std::string, std::string>> like = {{"unm", demo.uno}, {"mltp", "SONG_LIKE"}, {"mlsq", "30000004"}};
  EXPECT_EQ(client->post(likeProc, demo, like).text("Result", "RetCode"), "0");
  // Liking an already-liked song, or cancelling a like twice, gives E00021 rather than success.
  EXPECT_EQ(client->post(likeProc, demo, like).text("Result", "RetCode"), "E00021");
  // The like shows up in the song's stream information as SONG_LIKE_YN.
  EXPECT_EQ(client->post(kStmInfo, demo, {{"bit", "320"}, {"xgnm", "30000004"}}).text("DATA0", "SONG_LIKE_YN"), "Y");
  EXPECT_EQ(client->post(likeCancel, demo, like).text("Result", "RetCode"), "0");
  EXPECT_EQ(client->post(likeCancel, demo, like).text("Result", "RetCode"), "E00021");
  EXPECT_NE(client->post(likeProc, MemberSession{}, like).text("Result", "RetCode"), "0");  // guests cannot like

  Answer albums = client->post("/myMusic/jGetMyAlbum.json", demo, {{"unm", demo.uno}});
  ASSERT_EQ(albums.text("Result", "RetCode"), "0");
  std::string albumId = albums.row()["MA_ID"].GetString();
  // Album titles come HTML-escaped, with a space written as &nbsp;.
  EXPECT_STREQ(albums.row()["MA_TITLE"].GetString(), "내&nbsp;앨범");
  Answer created = client->post("/myMusic/jSetNewAlbum.json", demo, {{"unm", demo.uno}, {"albumName", "새 앨범"}});
  std::string newId = created.text("DATA0", "newMyAlbumResult");
  EXPECT_NE(newId, albumId);
  // After the new album is created, the list holds the existing album plus the new one.
  EXPECT_EQ(client->post("/myMusic/jGetMyAlbum.json", demo, {{"unm", demo.uno}}).json["DataSet"]["DATA"].Size(), 2u);

  // Adds songs to an album. count sets the length of the parallel W and 1 lists separately from
  // the song list, so a mismatch can be tested. For example, count 2 gives "W;W" and "1;1".
  auto add = [&](const std::string& album, const std::string& songs, int count) {
    std::string w, one;
    // The comma operator extends both lists in one loop step; only the first entry has no leading
    // ";".
    for (int i = 0; i < count; ++i) w += i ? ";W" : "W", one += i ? ";1" : "1";
    return client->post("/pcplayer/myMusic/jMyAlbumSongAdd.json", demo,
                        {{"unm", demo.uno}, {"mxnm", album}, {"xgnms", songs}, {"mxlopths", w}, {"mxflgs", one}});
  };
  Answer first = add(newId, "30000001;30000002", 2);
  EXPECT_EQ(first.text("DATA0", "OkCnt"), "2");
  EXPECT_EQ(first.text("DATA0", "MaxChk"), "false");
  // Adding a song already in the album counts it as an overlap.
  EXPECT_EQ(add(newId, "30000002", 1).text("DATA0", "OverlapCnt"), "1");
  // An unknown album id counts the song under NoDataCnt.
  EXPECT_EQ(add("999999", "30000003", 1).text("DATA0", "NoDataCnt"), "1");
  // A list containing 30000008 is refused as a whole with M00002.
  EXPECT_EQ(add(newId, "30000003;30000008", 2).text("Result", "RetCode"), "M00002");
  EXPECT_EQ(add(newId, "30000003;30000004", 1).text("Result", "RetCode"), "E00010");  // lists disagree

  const std::string syncList = "/pcplayer/player/jPlayerSyncList.json";
  // Before any upload, the sync list answers S00004.
  EXPECT_EQ(client->post(syncList, demo).text("Result", "RetCode"), "S00004");
  // The sync upload takes comma-separated lists. The download returns them joined with ";", and
  // the Korean file path survives the CP949 round trip.
  Answer up = client->post("/pcplayer/player/jPlayerSyncListProc.json", demo,
                           {{"sptf", "4"}, {"lsi", "30000001,0,30000003"}, {"llp", "N,/home/me/노래.mp3,N"}});
  EXPECT_EQ(up.text("Result", "RetCode"), "0") << up.body;
  Answer down = client->post(syncList, demo);
  EXPECT_EQ(down.text("DATA1", "SYNC_SONGID"), "30000001;0;30000003");
  EXPECT_EQ(down.text("DATA1", "SYNC_FIlE"), "N;/home/me/노래.mp3;N");
}

TEST_F(ApiTest, SongListRowsAndHeldBackSongs) {
  // Asked as a guest for three ids; the unknown id is left out, so two rows come back.
  Answer list = client->post("/pcplayer/player/jPlayerSongList.json", {}, {{"xgnm", "30000001;30000005;99"}});
  ASSERT_EQ(list.text("resultCode"), "A00001");
  ASSERT_EQ(list.json["DataSet"]["DATA"].Size(), 2u);
  EXPECT_STREQ(list.row(0)["SONG"].GetString(), "새벽 산책");
  EXPECT_STREQ(list.row(0)["DURATION"].GetString(), "95");
  EXPECT_STREQ(list.row(1)["ADLT_YN"].GetString(), "Y");
  for (const char* key : {"SONG_ID", "ALBUM_ID", "ALBUM", "ARTIST_ID", "ARTIST", "STM_YN", "DOWN_YN", "MP3_YN",
                          "HOLD_YN", "MV_YN"})
    EXPECT_TRUE(list.row(0).HasMember(key)) << key;
  // A list made only of a held-back song gives E00005 instead of rows.
  EXPECT_EQ(client->post("/pcplayer/player/jPlayerSongList.json", {}, {{"xgnm", "30000025"}}).text("resultCode"), "E00005");
}

TEST_F(ApiTest, BadInputGetsAnErrorAnswer) {
  // A broken percent escape is refused at the HTTP level with 400.
  EXPECT_EQ(client->postRaw(kStmInfo, "svc=WA&apvn=%ZZ").status, 400);
  // Missing common parameters, such as svc, give an error answer with RetCode E00010 in the body.
  EXPECT_EQ(client->postRaw(kStmInfo, "apvn=1&ovn=2").json["Result"]["RetCode"].GetString(), std::string("E00010"));
  EXPECT_EQ(client->postRaw(kStmInfo, "svc=WA&apvn=1&ovn=2&uxslk=garbage%21").json["Result"]["RetCode"].GetString(),
            std::string("E00010"));  // no song id
  EXPECT_EQ(client->postRaw("/no/such/endpoint.json", "svc=WA&apvn=1&ovn=2").status, 404);
  // Two memUno entries against one code and one dt are refused with 400.
  EXPECT_EQ(client->postRaw("/pcplayer/etc/jStat.json", client->body({}, {}, "") + "&memUno=1;2&code=LAUNCH_AUTO&dt=x").status,
            400);
  // A body over the upload limit is refused before it is read.
  std::string huge(9u << 20, 'a');
  // Sent through httpsRequest directly, so no empty-error expectation is attached as postRaw would
  // add; only the 413 status is checked.
  auto r = servicetest::httpsRequest(svc->caFile(), "127.0.0.1", svc->apiPort(), "POST", "/pcplayer/etc/crashLog.json",
                                     huge, "multipart/form-data; boundary=x");
  EXPECT_EQ(r.status, 413);
  // The service is still there.
  EXPECT_EQ(client->signIn("demo", "zemyo1234").text("resultCode"), "A00001");
}

TEST_F(ApiTest, CrashLogUploadIsStored) {
  MemberSession demo = client->signedIn("demo");
  // A browser-style boundary; the same string must appear in the Content-Type header of the
  // request.
  const std::string b = "----WebKitFormBoundarygT1YjtO2xZK2MqAf";
  std::string key = client->key(demo);
  std::string log = "2026-12-13 10:00:00 LocalPlayer::Open test\r\n";
  // 2000 numbered lines make the file part large enough that the service must read all of it.
  for (int i = 0; i < 2000; ++i) log += "line " + std::to_string(i) + "\r\n";
  // The body has four text parts matching the form fields, then the log as a file part. Parts are
  // separated by CRLF and the boundary, and the body ends with the closing boundary marked by
  // "--".
  std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"svc\"\r\n\r\nWA\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"apvn\"\r\n\r\n1.0.0.1\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"ovn\"\r\n\r\n10.0\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"uxslk\"\r\n\r\n" + key + "\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"log\"; filename=\"zemyomusic.log\"\r\n"
                     "Content-Type: text/plain\r\n\r\n" + log + "\r\n--" + b + "--\r\n";
  Answer a = client->postRaw("/pcplayer/etc/crashLog.json", body, "multipart/form-data; boundary=" + b);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find("\"RetCode\""), std::string::npos);
  auto uploads = inspectJson(*svc, "/uploads");
  ASSERT_EQ(uploads.Size(), 1u);
  // The stored size must equal the log's exact byte count, without the CRLF that precedes the next
  // boundary.
  EXPECT_EQ(uploads[0]["size"].GetInt64(), static_cast<int64_t>(log.size()));
  EXPECT_STREQ(uploads[0]["member"].GetString(), demo.uno.c_str());
  EXPECT_STREQ(uploads[0]["fields"]["apvn"].GetString(), "1.0.0.1");
  // The first upload is readable as /uploads/1 and equals the log; there is no second upload.
  EXPECT_EQ(svc->inspect("/uploads/1").body, log);
  EXPECT_EQ(svc->inspect("/uploads/2").status, 404);
  // Without the file part it is refused.
  std::string noFile = "--" + b + "\r\nContent-Disposition: form-data; name=\"svc\"\r\n\r\nWA\r\n--" + b + "--\r\n";
  EXPECT_EQ(client->postRaw("/pcplayer/etc/crashLog.json", noFile, "multipart/form-data; boundary=" + b).status, 400);
}

TEST_F(ApiTest, StatisticsAndUpdateCheck) {
  // A guest body, with no key, carrying two events as parallel ";" lists. They are kept as one
  // record, with the fields exactly as sent.
  std::string stat = client->body({}, {}, "") + "&memUno=5000001;5000001&code=LAUNCH_MANUAL;INSTALL&dt=2026-12-13 10:00:00;2026-12-12 09:00:00";
  EXPECT_EQ(client->postRaw("/pcplayer/etc/jStat.json", stat).status, 200);
  auto stats = inspectJson(*svc, "/stats");
  ASSERT_EQ(stats.Size(), 1u);
  EXPECT_STREQ(stats[0]["fields"]["code"].GetString(), "LAUNCH_MANUAL;INSTALL");

  const std::string update = "/pcplayer/j_UpdateInfo.json";
  // The version dots are percent-encoded as %2E, as the player sends them.
  Answer none = client->postRaw(update, "svc=WA&apvn=1%2E0%2E0%2E1&ovn=10%2E0");
  EXPECT_EQ(none.text("resultCode"), "0");
  EXPECT_EQ(none.text("mainApp", "version"), "1.0.0.1");  // the caller's own: no update
  // The inspection API publishes a newer version. The same request then gets that version together
  // with a download URL.
  ASSERT_EQ(svc->inspectPost("/update", "version=1.0.0.2").status, 200);
  Answer newer = client->postRaw(update, "svc=WA&apvn=1%2E0%2E0%2E1&ovn=10%2E0");
  EXPECT_EQ(newer.text("mainApp", "version"), "1.0.0.2");
  EXPECT_NE(newer.text("mainApp", "url"), "");
}

TEST_F(ApiTest, PurchasedDownload) {
  MemberSession demo = client->signedIn("demo");
  // Two songs and their bit rates are given as parallel "^" lists; the answer has one row per
  // song, in order.
  Answer check = client->post("/pcplayer/download/jCheckPaidItemMultiDown.json", demo,
                              {{"unm", demo.uno}, {"xgnm", "30000007^30000008"}, {"mbit", "320^320"}});
  ASSERT_EQ(check.text("Result", "RetCode"), "0") << check.body;
  EXPECT_STREQ(check.row(0)["DOWN_YN"].GetString(), "Y");
  EXPECT_STREQ(check.row(1)["DOWN_YN"].GetString(), "N");  // no licence
  // The first row's XBIT, XSVC, FLACSVC and FFLAG values are passed on unchanged to the file
  // information request.
  Answer info = client->post("/pcplayer/download/jDownloadFileInfo.json", demo,
                             {{"unm", demo.uno}, {"xgnm", "30000007"}, {"xbit", check.row(0)["XBIT"].GetString()},
                              {"xsvc", check.row(0)["XSVC"].GetString()}, {"flacsvc", check.row(0)["FLACSVC"].GetString()},
                              {"fflag", check.row(0)["FFLAG"].GetString()}});
  ASSERT_EQ(info.text("RESULT", "RESULT_CD"), "DP000") << info.body;
  const auto& song = info.json["SONG_LIST"]["SONG"][0];
  EXPECT_STREQ(song["DRM_TYPE"].GetString(), "mp3");
  EXPECT_STREQ(song["ARTIST_TITLE"].GetString(), "Blue Lantern");
  std::string url = song["DOWN_URL"].GetString();
  // rfind at position 0 is a prefix test: the address must start with the download host's
  // /purchase/ path.
  ASSERT_EQ(url.rfind(svc->downloadUrl("/purchase/"), 0), 0u) << url;
  // Removing the download base leaves the path and query to fetch over plain HTTP.
  auto file = plainHttp(svc->downloadPort(), "GET", url.substr(svc->downloadUrl().size()));
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body.substr(0, 3), "ID3");
  EXPECT_EQ(plainHttp(svc->downloadPort(), "GET", "/purchase/madeup").status, 404);
  // A guest asking for file information gets DP002.
  EXPECT_EQ(client->post("/pcplayer/download/jDownloadFileInfo.json", MemberSession{}, {{"xgnm", "30000010"}})
                .text("RESULT", "RESULT_CD"),
            "DP002");
}

TEST_F(ApiTest, LyricsAndPictures) {
  // Synced lyrics come from the download host over plain HTTP, with an empty key.
  auto synced = plainHttp(svc->downloadPort(), "POST", "/app/purchase/get_msl.asp", "svc=WA&apvn=1&ovn=2&uxslk=&songid=30000002");
  EXPECT_EQ(synced.status, 200);
  // The synced lyrics body starts with JSON wrapped in parentheses.
  EXPECT_EQ(synced.body.substr(0, 3), "({\"");
  auto none = plainHttp(svc->downloadPort(), "POST", "/app/purchase/get_msl.asp", "svc=WA&apvn=1&ovn=2&uxslk=&songid=30000007");
  EXPECT_EQ(none.body, "NOT FOUND LYRICS");
  // A request without songid is refused with 400.
  EXPECT_EQ(plainHttp(svc->downloadPort(), "POST", "/app/purchase/get_msl.asp", "svc=WA").status, 400);

  // Each image must arrive with its content type and must start with the bytes listed for that
  // type.
  struct Case {
    const char* path;
    const char* type;
    std::string magic;
  } cases[] = {{"/images/album/20000001_500.jpg", "image/jpeg", "\xFF\xD8\xFF"},
               {"/images/album/20000003_82.png", "image/png", "\x89PNG"},
               {"/images/album/20000006_82.jpg", "image/jpeg", "\xFF\xD8\xFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Requested by the name localhost, which must also verify against the service CA.
    auto r = servicetest::httpsRequest(svc->caFile(), "localhost", svc->imagePort(), "GET", c.path);
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.contentType, c.type);
    EXPECT_EQ(r.body.substr(0, c.magic.size()), c.magic);
  }
  // An unknown image name gives 404.
  EXPECT_EQ(servicetest::httpsRequest(svc->caFile(), "127.0.0.1", svc->imagePort(), "GET", "/images/album/x.jpg").status, 404);
}

TEST_F(ApiTest, TlsIsVerifiedAgainstTheServiceCa) {
  // Another CA must not be able to vouch for the service: the system store has no such CA either.
  auto wrongCa = servicetest::httpsRequest("/etc/ssl/certs/ca-certificates.crt", "127.0.0.1", svc->apiPort(), "POST",
                                           "/pcplayer/j_UpdateInfo.json", "svc=WA&apvn=1&ovn=1");
  EXPECT_FALSE(wrongCa.error.empty());
  // With the right CA file but a different server name requested, the connection must also fail.
  auto wrongName = servicetest::httpsRequest(svc->caFile(), "127.0.0.1", svc->apiPort(), "POST",
                                             "/pcplayer/j_UpdateInfo.json", "svc=WA&apvn=1&ovn=1",
                                             "application/x-www-form-urlencoded", "api.example.com");
  EXPECT_FALSE(wrongName.error.empty());
}
