// The web host of the running service over real HTTPS: its pages, the external-account ticket and
// the play-limit check.
#include <gtest/gtest.h>

#include <regex>

#include "https_client.h"
#include "support/service_fixture.h"

using testsupport::ServiceFixture;

namespace {

// One running service is shared by every test in the suite. It starts once in SetUpTestSuite and
// stops in TearDownTestSuite, and each test first asserts that it came up.
class WebHostTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { svc = std::make_unique<ServiceFixture>(); }
  static void TearDownTestSuite() { svc.reset(); }
  void SetUp() override { ASSERT_TRUE(svc->ok()) << svc->error(); }

  static servicetest::HttpsResult get(const std::string& target) {
    return servicetest::httpsRequest(svc->caFile(), "127.0.0.1", svc->webPort(), "GET", target);
  }
  static servicetest::HttpsResult post(const std::string& target, const std::string& body) {
    return servicetest::httpsRequest(svc->caFile(), "127.0.0.1", svc->webPort(), "POST", target, body);
  }
  static std::unique_ptr<ServiceFixture> svc;
};
std::unique_ptr<ServiceFixture> WebHostTest::svc;

// Returns group 1 of the first match, or an empty string when nothing matches, so the pattern
// needs a capture group.
std::string firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// The digits of a check picture, in order.
std::string checkDigits(const std::string& svg) {
  std::string digits;
  const std::regex text(">([0-9])</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
    digits += (*it)[1].str();
  return digits;
}

}  // namespace

TEST_F(WebHostTest, PagesOfTheCatalogue) {
  const struct {
    const char* target;
    int status;
    const char* contains;
  } cases[] = {
      {"/pcplayer", 200, "새로 나온 앨범"},
      {"/pcplayer/chart", 200, "data-ids=\"30000"},
      {"/pcplayer/album?id=20000001", 200, "첫 번째 아침"},
      {"/pcplayer/artist?id=10000002", 200, "Blue Lantern"},
      {"/pcplayer/song?id=30000005", 200, "title=\"청소년 이용불가\""},
      {"/pcplayer/search?q=lantern", 200, "Lantern Song"},
      {"/pcplayer/search?q=%EB%B0%A4", 200, "밤의 정원"},
      {"/pcplayer/purchase?ids=30000001,30000010", 200, "구매 불가"},
      {"/pcplayer/help?page=6", 200, "비밀번호 재설정"},
      {"/pcplayer/share?d=S%5E30000003", 200, "/pcplayer/song?id=30000003"},
      {"/pcplayer/login?provider=F", 200, "페이스북 계정으로 로그인"},
      {"/pcplayer/static/app.js", 200, "window.fnGoMenu"},
      {"/pcplayer/album?id=29999999", 404, "찾을 수 없습니다"},
      {"/pcplayer/img/album/../../session-secret", 404, ""},
  };
  // An empty contains string is always found, so the traversal case checks only the 404 status.
  for (const auto& c : cases) {
    const auto r = get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target << " " << r.error;
    EXPECT_NE(r.body.find(c.contains), std::string::npos) << c.target;
  }
  const auto picture = get("/pcplayer/img/album/20000001_82.jpg");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/jpeg");
  // The unplayable song has no play button on its album page.
  const auto album = get("/pcplayer/album?id=20000002").body;
  EXPECT_EQ(album.find("data-app=\"31\" data-ids=\"30000008\""), std::string::npos);
}

// Markup carried in a query must come back escaped, never as live tags.
TEST_F(WebHostTest, WhatTheRequestCarriesIsShownAsText) {
  for (const char* target : {"/pcplayer/search?q=%3Cscript%3Ealert(1)%3C%2Fscript%3E",
                             "/pcplayer/check?cnt=%22%3E%3Cscript%3E", "/pcplayer/login?provider=%3Cb%3E"}) {
    const auto r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body.find("<script>alert"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("\"><script>"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("<b>"), std::string::npos) << target;
  }
  EXPECT_NE(get("/pcplayer/search?q=%3Cscript%3E").body.find("&lt;script&gt;"), std::string::npos);
}

TEST_F(WebHostTest, ExternalAccountGetsATicketOnlyWithItsPassword) {
  const auto wrong = post("/pcplayer/login/ticket", "provider=O&id=demo&password=nope");
  EXPECT_NE(wrong.body.find("\"error\""), std::string::npos) << wrong.body;
  EXPECT_EQ(wrong.body.find("uxt"), std::string::npos);
  const auto bad = post("/pcplayer/login/ticket", "provider=Z&id=demo&password=zemyo1234");
  EXPECT_EQ(bad.status, 400);
  // Only the provider's listed letters are accepted ("Z" gives 400), and only the member's real
  // password yields a ticket.
  const auto ok = post("/pcplayer/login/ticket", "provider=T&id=demo&password=zemyo1234");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(firstMatch(ok.body, "\"uxn\":\"([^\"]*)\""), "demo;T");
  EXPECT_EQ(firstMatch(ok.body, "\"uxd\":\"([^\"]*)\""), "T");
  EXPECT_EQ(firstMatch(ok.body, "\"uxt\":\"([0-9a-f]{24})\"").size(), 24u) << ok.body;
  // The external provider's failures are not the member's sign-in failures.
  EXPECT_EQ(firstMatch(svc->inspect("/members").body, "\"id\":\"demo\",\"uno\":\"[^\"]*\",\"failures\":([0-9]+)"), "0");
}

// Four wrong answers each return "retry" with 4, 3, 2 and then 1 left; the fifth returns "fail"
// and spends the challenge.
TEST_F(WebHostTest, PlayLimitCheckPassesOrFailsAfterFiveWrongAnswers) {
  auto challenge = [] {
    const auto page = get("/pcplayer/check?cnt=5");
    EXPECT_NE(page.body.find("오늘 5곡"), std::string::npos);
    return firstMatch(page.body, "data-challenge=\"([0-9a-f]+)\"");
  };
  auto code = [](const std::string& id) { return checkDigits(get("/pcplayer/check/image?c=" + id).body); };

  std::string id = challenge();
  ASSERT_FALSE(id.empty());
  for (int left = 4; left >= 1; --left) {
    // The answer is always a wrong one: "11111" when the picture shows "00000", and "00000"
    // otherwise.
    const std::string wrong = code(id) == "00000" ? "11111" : "00000";
    const auto r = post("/pcplayer/check/answer", "c=" + id + "&a=" + wrong);
    EXPECT_EQ(firstMatch(r.body, "\"result\":\"([a-z]+)\""), "retry");
    EXPECT_EQ(firstMatch(r.body, "\"left\":([0-9]+)"), std::to_string(left));
  }
  EXPECT_EQ(firstMatch(post("/pcplayer/check/answer", "c=" + id + "&a=x").body, "\"result\":\"([a-z]+)\""), "fail");
  // Spent: even the right answer fails now.
  EXPECT_EQ(firstMatch(post("/pcplayer/check/answer", "c=" + id + "&a=" + code(id)).body, "\"result\":\"([a-z]+)\""),
            "fail");

  id = challenge();
  const std::string digits = code(id);
  ASSERT_EQ(digits.size(), 5u);
  EXPECT_EQ(firstMatch(post("/pcplayer/check/answer", "c=" + id + "&a=" + digits).body, "\"result\":\"([a-z]+)\""),
            "pass");
  // A passed challenge is removed, so its picture is gone.
  EXPECT_EQ(get("/pcplayer/check/image?c=" + id).status, 404);
}
