// Sign-in in its three forms, sign-out and the page's member callbacks.
#include <ctime>
#include <functional>

#include "core_fixture.h"
#include "store/cppsqlite3_db.h"

using namespace coretest;

namespace {

int today() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  return t.tm_mday;
}

}  // namespace

using SignInTest = CoreTest;

TEST_F(SignInTest, EmptyEntriesAskAgainAndSendNothing) {
  struct Case {
    const char* id;
    const char* password;
    const char* message;
    const char* focus;
  } cases[] = {
      {"", "zemyo1234", "아이디를 입력해 주세요.", "focus:id"},
      {"   ", "zemyo1234", "아이디를 입력해 주세요.", "focus:id"},
      {"demo", "", "비밀번호를 입력해 주세요.", "focus:password"},
      {"demo", " \t ", "비밀번호를 입력해 주세요.", "focus:password"},
  };
  for (const auto& c : cases) {
    window.clear();
    EXPECT_FALSE(core->loginTyped(c.id, c.password, true));
    EXPECT_EQ(window.events(), (std::vector<std::string>{std::string("message:") + c.message, c.focus})) << c.id;
  }
  EXPECT_EQ(requestCount(kLogin), 0u);
  EXPECT_FALSE(core->session().signedIn());
}

TEST_F(SignInTest, TypedSignInTrimsTheIdAndKeepsTheSession) {
  ASSERT_TRUE(core->loginTyped("  demo  ", "zemyo1234", true));
  const auto sent = env.requests(kLogin);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field("uxd"), "demo");

  EXPECT_TRUE(core->session().signedIn());
  EXPECT_TRUE(core->session().adult());
  EXPECT_TRUE(core->session().adultConfirmed());
  EXPECT_EQ(db.userStrId_, "demo");
  EXPECT_FALSE(db.uno_.empty());
  EXPECT_EQ(db.sid_, "demo");
  EXPECT_EQ(db.lastLoginTime_.size(), 14u);
  EXPECT_TRUE(Global::instance().autoLogin_);
  // The window learns of the member, the page gets the data object, the dialog closes.
  const auto e = window.events();
  const int changed = window.indexOf("send:1150:1:1");
  ASSERT_GE(changed, 0);
  ASSERT_LT(changed + 1, static_cast<int>(e.size()));
  EXPECT_EQ(e[changed + 1].rfind("script:205:{", 0), 0u);
  EXPECT_NE(e[changed + 1].find("\"MemUno\":\"" + db.uno_ + "\""), std::string::npos);
  EXPECT_TRUE(window.has("closeLoginDialog"));

  // The session survives a restart of the store, and requests now carry the member's key.
  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  EXPECT_EQ(db.userStrId_, "demo");
  EXPECT_GE(db.userId_, 2);
  core->session().publish();
  core->requestSongList("30000001");
  EXPECT_EQ(env.requests(kSongList).back().member, db.uno_);
}

TEST_F(SignInTest, FailureCodesShowTheirTextsAndFollowUps) {
  struct Case {
    const char* id;
    const char* password;
    std::vector<std::string> events;
  } cases[] = {
      {"demo", "wrong", {"message:잘못된 zemyo 아이디/비밀번호를 입력하셨습니다.\n(영문 대/소문자 또는 특수문자 확인)."}},
      {"nobody", "zemyo1234",
       {"message:잘못된 zemyo 아이디/비밀번호를 입력하셨습니다.\n(영문 대/소문자 또는 특수문자 확인)."}},
      {"withdrawn", "zemyo1234", {"message:탈퇴회원입니다."}},
      {"child", "zemyo1234", {"message:14세미만 대기 회원입니다."}},
      // The service's own text, its <br/> as a line break.
      {"notice", "zemyo1234", {"message:휴면 계정입니다.\n본인 확인 후 이용해 주세요."}},
  };
  for (const auto& c : cases) {
    window.clear();
    EXPECT_FALSE(core->loginTyped(c.id, c.password, false));
    std::vector<std::string> expected = {"wait:on", "wait:off"};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(window.events(), expected) << c.id;
    EXPECT_FALSE(core->session().signedIn());
  }
}

TEST_F(SignInTest, RepeatedWrongPasswordsLeadToTheServicePages) {
  for (int i = 0; i < 4; ++i) core->loginTyped("minor", "wrong", false);
  window.clear();
  core->loginTyped("minor", "wrong", false);  // the fifth
  EXPECT_TRUE(window.has("message:ID/비밀번호를 5회 이상 잘못 입력하셨습니다.\n제묘뮤직PC 또는 모바일 APP에서 재 시도 바랍니다."));
  EXPECT_TRUE(window.has("script:218:5"));
  for (int i = 0; i < 4; ++i) core->loginTyped("minor", "wrong", false);
  window.clear();
  core->loginTyped("minor", "wrong", false);  // the tenth
  EXPECT_TRUE(window.has("message:로그인 10회 연속 실패하셨습니다.\n회원정보 보호를 위해 비밀번호를 재설정 해주세요."));
  EXPECT_TRUE(window.has("script:218:6"));
}

TEST_F(SignInTest, UnreachableServiceLeavesTheSessionAlone) {
  Global::instance().apiHost_ = "127.0.0.1:1";
  EXPECT_FALSE(core->loginTyped("demo", "zemyo1234", true));
  EXPECT_TRUE(window.has("message:로그인에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다."));
  EXPECT_EQ(db.userId_, 1);
  EXPECT_FALSE(Global::instance().autoLogin_);
}

TEST_F(SignInTest, AutomaticSignInOnlyWithTheSetting) {
  ASSERT_TRUE(core->loginTyped("demo", "zemyo1234", false));
  const std::string token = db.token_;
  // Next start: the store is opened again and the window's core made anew.
  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  makeCore();
  window.clear();
  EXPECT_FALSE(core->autoLogin());
  EXPECT_EQ(requestCount(kLogin), 1u);  // only the typed one
  // The page may still show the member from the last start: it is told nobody is signed in.
  EXPECT_EQ(window.events(), std::vector<std::string>{"script:213:"});
  window.clear();

  Global::instance().autoLogin_ = true;
  EXPECT_TRUE(core->autoLogin());
  const auto sent = env.requests(kLogin);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[1].has("uxd"));
  EXPECT_EQ(sent[1].member, db.uno_);  // the stored session key named the member
  EXPECT_EQ(db.token_, token);
  EXPECT_TRUE(core->session().signedIn());
  // Nothing is shown; only the page is told who is signed in, as after any sign-in.
  const auto told = window.events();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("script:205:{", 0), 0u) << told[0];
  EXPECT_NE(told[0].find("\"MemId\":\"demo\""), std::string::npos) << told[0];

  // The start statistics switch the store to the member again.
  EXPECT_EQ(core->sendStartStatistics(false, true), 200);
  EXPECT_EQ(env.stats().back().field("code"), "LAUNCH_AUTO");
  EXPECT_EQ(env.stats().back().field("memUno"), db.uno_);
}

TEST_F(SignInTest, AutomaticSignInWithAStaleSessionShowsNothingAndTellsThePageNobodyIsSignedIn) {
  ASSERT_TRUE(core->loginTyped("demo", "zemyo1234", true));
  env.reset();  // the service forgot every session
  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  makeCore();
  window.clear();
  EXPECT_FALSE(core->autoLogin());
  EXPECT_FALSE(core->session().signedIn());
  // Nothing is shown; the page, which may still show the member, is told nobody is signed in.
  EXPECT_EQ(window.events(), std::vector<std::string>{"script:213:"});
}

// The automatic sign-in runs beside the window: its answer may come after the member signed in by
// hand as someone else. It must not put the first member's session over the second's.
TEST_F(SignInTest, AnAutomaticSignInAnsweredAfterAnotherSignInChangesNothing) {
  ASSERT_TRUE(core->loginTyped("demo", "zemyo1234", true));
  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  makeCore();
  const auto asked = core->autoLoginRequest();
  ASSERT_TRUE(asked);
  const auto answer = net::api::requestMemberLogin(asked->request);
  ASSERT_TRUE(answer.success());

  ASSERT_TRUE(core->loginTyped("free", "zemyo1234", true));
  const std::string uno = db.uno_, token = db.token_;
  window.clear();
  EXPECT_FALSE(core->autoLoginAnswered(*asked, answer));
  EXPECT_EQ(db.userStrId_, "free");
  EXPECT_EQ(db.uno_, uno);
  EXPECT_EQ(db.token_, token);
  EXPECT_TRUE(core->session().signedIn());
  EXPECT_TRUE(window.events().empty()) << "the page was told of another member";
}

// The member signed in without keeping the sign-in; the next start has nobody signed in, and its
// statistics go out without a member's key even though the member's session is still valid.
TEST_F(SignInTest, StartStatisticsWithNobodySignedInCarryNoMembersKey) {
  ASSERT_TRUE(core->loginTyped("demo", "zemyo1234", false));
  db.close();
  ASSERT_TRUE(db.initialize(dbPath));
  makeCore();
  EXPECT_FALSE(core->autoLogin());
  ASSERT_FALSE(core->session().signedIn());
  EXPECT_EQ(core->sendStartStatistics(false, false), 200);
  ASSERT_FALSE(env.stats().empty());
  EXPECT_EQ(env.stats().back().field("memUno"), "");
  const auto sent = env.requests("/pcplayer/etc/jStat.json");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().member, "") << "the start went out with the key of the member stored last";
}

// The keep-signed-in choice reaches the settings file with the sign-in, not only at the end.
TEST_F(SignInTest, SignInsThatChangeAutoLoginSaveTheSettingsAtOnce) {
  struct Case {
    const char* name;
    bool before;
    std::function<bool()> signIn;
    const char* saved;
  } cases[] = {
      {"typed, keep signed in", false, [&] { return core->loginTyped("demo", "zemyo1234", true); }, "AutoLogin=true"},
      {"typed, not kept", true, [&] { return core->loginTyped("demo", "zemyo1234", false); }, "AutoLogin=false"},
      {"web page", false, [&] { return core->loginFromWeb("demo-social-ticket", "demo;extra", "O"); }, "AutoLogin=true"},
  };
  for (const auto& c : cases) {
    Global::instance().autoLogin_ = c.before;
    Global::instance().save();
    ASSERT_TRUE(c.signIn()) << c.name;
    EXPECT_NE(dir.read("zemyomusic.ini").find(c.saved), std::string::npos) << c.name << "\n" << dir.read("zemyomusic.ini");
    core->logout();
  }
}

TEST_F(SignInTest, WebPageSignInFromTheBridge) {
  // While the sign-in dialog is open, the page's sign-in closes it.
  window.onLoginDialog = [&] { EXPECT_TRUE(core->calledFromWeb("207", "demo-social-ticket^demo;extra^O")); };
  core->openLoginDialog();
  EXPECT_TRUE(window.has("closeLoginDialog"));
  const auto sent = env.requests(kLogin);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].field("uxn"), "demo;extra");  // the ticket itself is kept out of the records
  EXPECT_EQ(sent[0].field("uxd"), "O");
  EXPECT_EQ(db.userStrId_, "demo");
  EXPECT_TRUE(Global::instance().autoLogin_);
  EXPECT_TRUE(window.has("send:1150:1:0"));
  EXPECT_TRUE(logHas("calledFromWeb loginSNS"));

  struct Case {
    const char* data;
    const char* event;
  } failures[] = {
      {"unknown-ticket^demo^O", "post:1161:5"},  // I00004 shows nothing, tells the window
      {"demo-social-ticket^other^O", "post:1161:5"},
  };
  for (const auto& c : failures) {
    window.clear();
    core->calledFromWeb("207", c.data);
    EXPECT_EQ(window.events(), std::vector<std::string>{c.event}) << c.data;
  }
}

TEST_F(SignInTest, SignOutAndTheSecurityCheckFailure) {
  signIn("abuser");
  EXPECT_EQ(core->playLimit(), 3);
  core->calledFromWeb("213", "");
  EXPECT_FALSE(core->session().signedIn());
  EXPECT_EQ(db.userId_, 1);
  EXPECT_EQ(window.events(), std::vector<std::string>{"post:1150:0"});
  EXPECT_TRUE(logHas("calledFromWeb logout, 1"));
  window.clear();
  core->calledFromWeb("213", "");  // already out: nothing
  EXPECT_TRUE(window.events().empty());

  signIn("abuser");
  db.playCount_ = 7;
  core->calledFromWeb("224", "");
  EXPECT_TRUE(logHas("calledFromWeb catcha 5 failure, 1"));
  EXPECT_EQ(db.playCount_, 0);
  EXPECT_EQ(core->songWaitingForCheck(), nullptr);
  EXPECT_FALSE(core->session().signedIn());
  EXPECT_TRUE(window.has("post:1150:0"));
}

TEST_F(SignInTest, AdultCheckCallbackSetsBothFlags) {
  signIn("unverified");
  EXPECT_FALSE(core->session().adultConfirmed());
  core->calledFromWeb("209", "Y");
  EXPECT_TRUE(core->session().adult());
  EXPECT_TRUE(core->session().adultConfirmed());
  core->calledFromWeb("209", "N");
  EXPECT_FALSE(core->session().adult());
  EXPECT_FALSE(core->session().adultConfirmed());
}

TEST_F(SignInTest, SignInNoticeHonoursNotShowToday) {
  window.noticeEnd = core::DialogEnd::Ok;
  window.noticeCheck = true;
  core->showLoginNotice();
  EXPECT_EQ(window.events(), (std::vector<std::string>{"loginNotice", "loginDialog"}));
  EXPECT_EQ(Global::instance().notShowTodayToLogin_, today());
  EXPECT_NE(dir.read("zemyomusic.ini").find("NotShowTodayToLogin=" + std::to_string(today())), std::string::npos);

  window.clear();
  core->showLoginNotice();  // the same day: not again
  EXPECT_TRUE(window.events().empty());

  // Another day; closing the notice does not store the check.
  Global::instance().notShowTodayToLogin_ = today() == 1 ? 2 : 1;
  window.noticeEnd = core::DialogEnd::Close;
  core->showLoginNotice();
  EXPECT_EQ(window.events(), std::vector<std::string>{"loginNotice"});
  EXPECT_NE(Global::instance().notShowTodayToLogin_, today());

  // Not while the sign-in dialog is open.
  window.clear();
  window.onLoginDialog = [&] { core->showLoginNotice(); };
  core->openLoginDialog();
  EXPECT_EQ(window.events(), std::vector<std::string>{"loginDialog"});
}
