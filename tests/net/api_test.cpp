// The service conventions: value encoding, request bodies, the session key, the two answer
// shapes and their result codes, and one whole request against a loopback TLS server.
#include <gtest/gtest.h>

#include <future>

#include "net/api_call.h"
#include "net/api_request.h"
#include "net/service_hosts.h"
#include "net/session_key.h"
#include "net/session_key_cipher.h"
#include "net/value_encoding.h"
#include "tests/net/loopback_server.h"
#include "tests/net/net_fixture.h"

namespace {

using nettest::Connection;
using nettest::LoopbackServer;

// Each row pairs an input with the exact text encodeValue must return; the name becomes the
// generated test's suffix through the lambda at the end of the instantiation, so each name must be
// unique and use only letters, digits or underscores.
struct EncodingCase {
  const char* name;
  std::string value;
  std::string encoded;
};

class ValueEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// The table pins the rule: letters and digits pass through, and every other byte is
// percent-escaped with upper-case hex, including "-_.~*", which form encoders often leave alone. A
// character with no mapping in the code page becomes "?" first, so it comes out as %3F.
TEST_P(ValueEncodingTest, CodePageThenPercent) { EXPECT_EQ(net::encodeValue(GetParam().value), GetParam().encoded); }

INSTANTIATE_TEST_SUITE_P(
    Table, ValueEncodingTest,
    ::testing::Values(EncodingCase{"KoreanMemberId", "홍길동", "%C8%AB%B1%E6%B5%BF"},
                      EncodingCase{"MixedId", "kim한", "kim%C7%D1"},
                      EncodingCase{"ListSeparator", "1;2", "1%3B2"},
                      EncodingCase{"CommaList", "10,N", "10%2CN"},
                      EncodingCase{"LettersAndDigitsStay", "AZaz09", "AZaz09"},
                      EncodingCase{"EverythingElseEncoded", "a b-c_d.e~*", "a%20b%2Dc%5Fd%2Ee%7E%2A"},
                      EncodingCase{"QueryBreakers", "x=1&y", "x%3D1%26y"},
                      EncodingCase{"NotInCodePage", "😀", "%3F"},
                      EncodingCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The player and OS versions are fixed so whole bodies can be compared as literal strings. The
// session key and member number default to empty, which is how a guest is represented.
net::CommonParameters fixedCommon(std::string uxslk = "", std::string unm = "") {
  return net::CommonParameters{"1.0.0.1", "6.1", std::move(uxslk), std::move(unm)};
}

// The order is svc, apvn, ovn, uxslk, then unm where the endpoint takes a member number.
// addLiteral appends its text unencoded, so the trailing value is encoded separately with
// encodeValue("300") to complete the expected body.
TEST(ApiRequestTest, CommonParametersComeFirstInTheirOrder) {
  using namespace net::endpoints;
  // A guest: the key is present and empty.
  EXPECT_EQ(net::ApiRequest(kSongList, fixedCommon()).add("xgnm", "1;2").body(),
            "svc=WA&apvn=1%2E0%2E0%2E1&ovn=6%2E1&uxslk=&xgnm=1%3B2");
  // Member number right after the key where the endpoint takes it; fixed parts as they are.
  EXPECT_EQ(net::ApiRequest(kLike, fixedCommon("k+/=", "77")).addLiteral("&mltp=SONG_LIKE&mlsq=").body() +
                net::encodeValue("300"),
            "svc=WA&apvn=1%2E0%2E0%2E1&ovn=6%2E1&uxslk=k%2B%2F%3D&unm=77&mltp=SONG_LIKE&mlsq=300");
  // The update check has no session key at all.
  EXPECT_EQ(net::ApiRequest(kUpdateInfo, fixedCommon("key", "77")).body(), "svc=WA&apvn=1%2E0%2E0%2E1&ovn=6%2E1");
  // Login values go through the same encoding as everything else, so "!" in the password becomes
  // %21.
  EXPECT_EQ(net::ApiRequest(kMemberLogin, fixedCommon()).add("uxd", "홍길동").add("uxx", "pw!").body(),
            "svc=WA&apvn=1%2E0%2E0%2E1&ovn=6%2E1&uxslk=&uxd=%C8%AB%B1%E6%B5%BF&uxx=pw%21");
}

TEST(ApiRequestTest, VersionsOfThisProgramAndSystem) {
  EXPECT_FALSE(net::playerVersion().empty());
  const std::string os = net::osVersion();
  // This is asserted before the second search because, with no dot, find returns npos and npos + 1
  // wraps to 0, which would restart the search from the beginning.
  ASSERT_NE(os.find('.'), std::string::npos);
  EXPECT_EQ(os.find('.', os.find('.') + 1), std::string::npos) << "major.minor only: " << os;
}

// currentUserId 2 marks a signed-in member. GuestHasNoKey shows that both the default record (1)
// and 0 produce no key.
net::SessionValues member() {
  net::SessionValues v;
  v.currentUserId = 2;
  v.uno = "1234567";
  v.token = "TOKEN-abc";
  v.sid = "홍길동";
  v.lastLoginTime = "20261213093000";
  return v;
}

// The time prefix is MMDDhhmm with a one-based month, so tm_mon 2 gives "03". It is followed by
// uno, token, sid and last login time, all joined with "^".
TEST(SessionKeyTest, PlainTextIsTimeAndSessionValues) {
  std::tm t{};
  t.tm_mon = 2;  // March
  t.tm_mday = 4;
  t.tm_hour = 9;
  t.tm_min = 5;
  EXPECT_EQ(net::sessionKeyPlainText(member(), t), "03040905^1234567^TOKEN-abc^홍길동^20261213093000");
}

// A guest gets an empty key, and this is a normal case: nothing is logged.
TEST(SessionKeyTest, GuestHasNoKey) {
  nettest::LogCapture log;
  net::SessionValues guest;  // record 1
  EXPECT_EQ(net::makeSessionKey(guest, std::time(nullptr), "secret"), "");
  guest.currentUserId = 0;
  EXPECT_EQ(net::makeSessionKey(guest, std::time(nullptr), "secret"), "");
  EXPECT_EQ(log.text(), "");
}

// An empty secret yields an empty key and logs the same line as an unloaded crypto component, so
// callers see no difference between the two.
TEST(SessionKeyTest, MissingSecretBehavesAsAMissingComponent) {
  nettest::LogCapture log;
  EXPECT_EQ(net::makeSessionKey(member(), std::time(nullptr), ""), "");
  EXPECT_TRUE(log.contains("DB getUxslk Unloaded ZemyoCrypto DLL"));
}

TEST(SessionKeyTest, TheServiceCanDecryptTheKeyWithTheSharedSecret) {
  const std::time_t now = std::time(nullptr);
  // The expected plain text is rebuilt from the same instant in local time, so the decrypted key
  // can be compared with it exactly.
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string key = net::makeSessionKey(member(), now, "shared secret");
  ASSERT_FALSE(key.empty());
  // Standard base64 of nonce(12) || ciphertext || tag(16).
  const std::string plain = net::sessionKeyPlainText(member(), local);
  // Base64 of n bytes is 4 * ((n + 2) / 3) characters. For example, 12 + 50 + 16 = 78 bytes gives
  // 4 * 26 = 104 characters.
  EXPECT_EQ(key.size(), 4 * ((12 + plain.size() + 16 + 2) / 3));
  EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(net::SessionKeyCipher("shared secret").decrypt(key), plain);
  EXPECT_EQ(net::SessionKeyCipher("another secret").decrypt(key), std::nullopt);
  // A fresh nonce every time: the same text never gives the same key.
  EXPECT_NE(net::makeSessionKey(member(), now, "shared secret"), key);
  // Any altered byte is refused.
  std::string altered = key;
  // Swapping between 'A' and 'B' always changes the character, and the key is far longer than 21
  // characters, so index 20 exists; the tag check must then reject the key.
  altered[20] = altered[20] == 'A' ? 'B' : 'A';
  EXPECT_EQ(net::SessionKeyCipher("shared secret").decrypt(altered), std::nullopt);
}

// Without a provider the values are a guest's. Once a provider is installed, currentSessionValues,
// getUxslk (which also needs the secret in Global) and CommonParameters::current all read from it.
// The secret and provider are restored so later tests run as a guest again.
TEST(SessionKeyTest, CurrentValuesComeFromTheInstalledProvider) {
  EXPECT_FALSE(net::currentSessionValues().signedIn());
  net::setSessionValuesProvider([] { return member(); });
  EXPECT_EQ(net::currentSessionValues().uno, "1234567");
  const std::string old = Global::instance().sessionKeySecret_;
  Global::instance().sessionKeySecret_ = "s";
  EXPECT_FALSE(net::getUxslk().empty());
  EXPECT_EQ(net::CommonParameters::current().unm, "1234567");
  Global::instance().sessionKeySecret_ = old;
  net::setSessionValuesProvider(nullptr);
}

// The answer shapes and the result codes.
TEST(ApiAnswerTest, ResultEnvelopeWithDataObject) {
  // In the Result shape the code sits under Result.RetCode and data objects are looked up by name.
  // number parses text ("60" becomes 60), flag treats "Y" as true, text turns the number 215 into
  // "215", and a missing field or object yields "" or exists() false.
  net::ApiAnswer a;
  ASSERT_TRUE(a.parse(R"({"Result":{"RetCode":"A00003","RetType":"DATA","RetMsg":"ok"},
                          "DATA0":{"LOG_SECOND":"60","ADULT_YN":"Y","SONG_DURATION":215,"LYRICS":"가사"}})"));
  EXPECT_EQ(a.shape(), net::AnswerShape::Result);
  EXPECT_EQ(a.resultCode(), "A00003");
  EXPECT_EQ(a.retType(), "DATA");
  EXPECT_EQ(a.retMsg(), "ok");
  const auto d = a.data("DATA0");
  EXPECT_EQ(d.number("LOG_SECOND"), 60);
  EXPECT_TRUE(d.flag("ADULT_YN"));
  EXPECT_EQ(d.text("SONG_DURATION"), "215") << "numbers read as text";
  EXPECT_EQ(d.text("LYRICS"), "가사");
  EXPECT_EQ(d.text("MISSING"), "");
  EXPECT_FALSE(a.data("DATA1").exists());
}

// The ResultCode shape carries the code at the top level. Its rows come from DataSet.DATA, and a
// single object there is read as one row.
TEST(ApiAnswerTest, ResultCodeEnvelopeWithRowsAsArrayOrOneObject) {
  net::ApiAnswer list;
  ASSERT_TRUE(list.parse(R"({"resultCode":"A00001","RetType":"DataSet",
                             "DataSet":{"DATA":[{"SONG_ID":"1"},{"SONG_ID":"2"}]}})"));
  EXPECT_EQ(list.shape(), net::AnswerShape::ResultCode);
  EXPECT_EQ(list.resultCode(), "A00001");
  EXPECT_EQ(list.retType(), "DataSet");
  const auto rows = list.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].text("SONG_ID"), "2");
  net::ApiAnswer one;
  ASSERT_TRUE(one.parse(R"({"resultCode":"0","RetType":"DataSet","DataSet":{"DATA":{"MemUno":"9"}}})"));
  ASSERT_EQ(one.rows().size(), 1u);
  EXPECT_EQ(one.rows()[0].text("MemUno"), "9");
}

TEST(ApiAnswerTest, NotAnAnswer) {
  // Empty text, HTML, a top-level array and truncated JSON all fail. Each leaves a nonzero
  // parseError, an empty code and no rows.
  for (const char* body : {"", "<html>", "[1,2]", "{\"resultCode\":"}) {
    net::ApiAnswer a;
    EXPECT_FALSE(a.parse(body)) << body;
    EXPECT_NE(a.parseError(), 0) << body;
    EXPECT_EQ(a.resultCode(), "");
    EXPECT_TRUE(a.rows().empty());
  }
}

struct CodeCase {
  const char* code;
  const net::ApiEndpoint* endpoint;
  bool success;
};

// Success depends on the endpoint. A00001 succeeds for the song list but not for stream info, and
// E00021 succeeds only for like and like-cancel. An empty code and "00" never succeed.
TEST(ResultCodeTest, SuccessCodesPerEndpoint) {
  using namespace net::endpoints;
  const CodeCase cases[] = {
      {"0", &kSongList, true},         {"A00001", &kSongList, true},     {"A00001", &kMemberLogin, true},
      {"0", &kStreamInfo, true},       {"A00003", &kStreamInfo, true},   {"A00001", &kStreamInfo, false},
      {"A00003", &kVideoStreamInfo, true}, {"E00005", &kSongList, false}, {"E00021", &kLike, true},
      {"E00021", &kLikeCancel, true},  {"E00021", &kSongList, false},    {"M00002", &kMyAlbumSongAdd, false},
      {"", &kSongList, false},         {"00", &kSongList, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::isSuccessCode(c.code, *c.endpoint), c.success) << c.code << " " << c.endpoint->path;
  }
}

// Brackets around an IPv6 address are stripped. A bare "::1" and "host:" with nothing after the
// colon are kept whole and take the default port.
TEST(ServiceHostsTest, HostsMayCarryAPort) {
  struct Case {
    const char* in;
    const char* host;
    const char* port;
  } cases[] = {{"api.zemyomusic.kr", "api.zemyomusic.kr", "443"},
               {"127.0.0.1:8443", "127.0.0.1", "8443"},
               {"[::1]:9000", "::1", "9000"},
               {"[::1]", "::1", "443"},
               {"::1", "::1", "443"},
               {"host:", "host:", "443"}};
  for (const auto& c : cases) {
    const auto hp = net::splitHostPort(c.in, "443");
    EXPECT_EQ(hp.host, c.host) << c.in;
    EXPECT_EQ(hp.port, c.port) << c.in;
  }
  // The fields are api, web, image and download, in that order. Only the download URL uses http,
  // the home page URL appends /pcplayer, and an API host without a port gets 443.
  net::ServiceHosts h{"api.test:8443", "web.test", "img.test", "down.test:8080"};
  EXPECT_EQ(h.apiUrl("/pcplayer/j.json"), "https://api.test:8443/pcplayer/j.json");
  EXPECT_EQ(h.homePageUrl(), "https://web.test/pcplayer");
  EXPECT_EQ(h.imageUrl("/a/b.jpg"), "https://img.test/a/b.jpg");
  EXPECT_EQ(h.downloadUrl("/app/purchase/get_msl.asp"), "http://down.test:8080/app/purchase/get_msl.asp");
  EXPECT_EQ(h.apiEndpoint().port, "8443");
  EXPECT_EQ((net::ServiceHosts{"api.test", "", "", ""}.apiEndpoint().port), "443");
}

// The values of uxslk, uxx and uxt are replaced by "****", while every other parameter is logged
// as sent.
TEST(RequestLogTest, SecretsNeverReachTheLog) {
  nettest::LogCapture log;
  net::logRequest("https://api.test/pcplayer/auth/j_Member_Login.json",
                  "svc=WA&apvn=1&ovn=6%2E1&uxslk=SECRETKEY&uxd=kim&uxx=PASSWORD&uxt=TOKEN");
  EXPECT_TRUE(log.contains("request : https://api.test/pcplayer/auth/j_Member_Login.json?"
                           "svc=WA&apvn=1&ovn=6%2E1&uxslk=****&uxd=kim&uxx=****&uxt=****"))
      << log.text();
  for (const char* secret : {"SECRETKEY", "PASSWORD", "TOKEN"}) EXPECT_FALSE(log.contains(secret)) << secret;
}

// One whole request through the API host of the settings, over TLS.
class ApiCallTest : public ::testing::Test {
protected:
  // call points the API host at a loopback port, so SetUp saves the setting and TearDown puts it
  // back for later tests.
  void SetUp() override {
    oldApi_ = Global::instance().apiHost_;
  }
  void TearDown() override { Global::instance().apiHost_ = oldApi_; }

  // The server reads the head, then exactly Content-Length body bytes, and answers with the given
  // status and body. TrustedCa makes the test CA trusted for the duration of the call. When
  // received is given, it gets the raw request.
  net::ApiResult call(const net::ApiEndpoint& endpoint, int status, const std::string& answer,
                      std::string* received = nullptr) {
    const auto& m = nettest::TlsMaterial::shared();
    nettest::TrustedCa trust(m.caCert);
    std::string got;
    LoopbackServer server(
        [&](Connection& c) {
          std::string head = c.readHead();
          const auto at = head.find("Content-Length: ");
          // 16 is the length of "Content-Length: ". The request must carry that header with this
          // exact spelling, or find returns npos.
          got = head + c.read(std::stoul(head.substr(at + 16)));
          c.write("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(answer.size()) +
                  "\r\n\r\n" + answer);
        },
        m.serverCert, m.serverKey);
    // This is set after the server has its port and before callApi reads the settings.
    Global::instance().apiHost_ = "127.0.0.1:" + server.port();
    auto r = net::callApi(endpoint, net::ApiRequest(endpoint, fixedCommon()).add("xgnm", "1;2"));
    if (received) *received = got;
    return r;
  }

  std::string oldApi_;
  nettest::LogCapture log;
};

TEST_F(ApiCallTest, SuccessReadsTheAnswer) {
  std::string sent;
  auto r = call(net::endpoints::kSongList, 200,
                R"({"resultCode":"0","RetType":"DataSet","DataSet":{"DATA":[{"SONG_ID":"1"}]}})", &sent);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.code, "0");
  ASSERT_EQ(r.answer.rows().size(), 1u);
  // rfind(..., 0) == 0 checks that the request starts with this POST line.
  EXPECT_EQ(sent.rfind("POST /pcplayer/player/jPlayerSongList.json HTTP/1.1\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\n\r\nsvc=WA&apvn=1%2E0%2E0%2E1&ovn=6%2E1&uxslk=&xgnm=1%3B2"), std::string::npos) << sent;
  EXPECT_EQ(r.url, "https://" + Global::instance().apiHost_ + "/pcplayer/player/jPlayerSongList.json");
}

TEST_F(ApiCallTest, UnknownCodeIsLoggedAsAFailure) {
  auto r = call(net::endpoints::kStreamInfo, 200, R"({"Result":{"RetCode":"E99999","RetType":"DATA"}})");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, "E99999");
  // "responce" is checked as the log spells it.
  EXPECT_TRUE(log.contains("URL=[" + r.url + "], responce=[E99999]")) << log.text();
}

TEST_F(ApiCallTest, BodyThatIsNotJsonIsAParseFailure) {
  auto r = call(net::endpoints::kStreamInfo, 200, "<html>maintenance</html>");
  EXPECT_FALSE(r.success);
  EXPECT_FALSE(r.parsed);
  // The log line carries the HTTP status and the numeric parse error.
  EXPECT_TRUE(log.contains("URL=[" + r.url + "], responce=[200], json parse error=" + std::to_string(r.parseError)))
      << log.text();
}

TEST_F(ApiCallTest, StatusOtherThan200IsNotParsed) {
  // A JSON body is not even parsed when the status is not 200.
  auto r = call(net::endpoints::kSongList, 500, R"({"resultCode":"0"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_FALSE(r.success);
  EXPECT_FALSE(r.parsed);
}

TEST_F(ApiCallTest, StatusOnlyEndpointsSucceedOn200) {
  // Stream count needs only the status, so an empty body with 200 counts as success.
  auto r = call(net::endpoints::kStreamCount, 200, "");
  EXPECT_TRUE(r.success);
}

}  // namespace
