// The transport against the reference service: its TLS API host trusted through the CA setting,
// a member's session key accepted, and a content stream through HTTPSession.
#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>

#include "net/api_call.h"
#include "net/http_client.h"
#include "net/http_session.h"
#include "net/request_head.h"
#include "net/session_key.h"
#include "net/url.h"
#include "support/service_fixture.h"
#include "tests/net/net_fixture.h"

namespace {

// Fixture shared by the tests below. One reference service is started for the whole suite, and
// each test points the global API host, CA file and session key secret at it.
class ServiceTest : public ::testing::Test {
protected:
  // The I/O service must be running before the service object is built. service_ lives until
  // TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    nettest::startIoService();
    service_ = new testsupport::ServiceFixture();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    // If the service failed to start, every test here stops with its error text instead of failing
    // later on a connection.
    ASSERT_TRUE(service_->ok()) << service_->error();
    auto& g = Global::instance();
    // Saved in the order host, CA file, secret. TearDown restores them by the same indices, so the
    // two lists must stay aligned.
    saved_ = {g.apiHost_, g.caFile_, g.sessionKeySecret_};
    g.apiHost_ = service_->apiHost();
    g.caFile_ = service_->caFile();
    g.sessionKeySecret_ = service_->secret();
  }
  void TearDown() override {
    auto& g = Global::instance();
    g.apiHost_ = saved_[0];
    g.caFile_ = saved_[1];
    g.sessionKeySecret_ = saved_[2];
    // Clears any session provider a test installed, so later tests send requests without session
    // values.
    net::setSessionValuesProvider(nullptr);
  }

  static testsupport::ServiceFixture* service_;
  std::array<std::string, 3> saved_;
};

testsupport::ServiceFixture* ServiceTest::service_ = nullptr;

TEST_F(ServiceTest, SignedInMembersKeyIsAcceptedForAutomaticSignIn) {
  using net::endpoints::kMemberLogin;
  // A plain login call must return exactly one row. Its MemUno, MemToken and MemId then fill the
  // session values below.
  auto typed = net::callApi(kMemberLogin, net::ApiRequest(kMemberLogin).add("uxd", "demo").add("uxx", "zemyo1234"));
  ASSERT_EQ(typed.status, 200) << typed.body;
  ASSERT_TRUE(typed.success) << typed.body;
  ASSERT_EQ(typed.answer.rows().size(), 1u) << typed.body;
  const auto row = typed.answer.rows()[0];

  net::SessionValues session;
  session.currentUserId = 2;
  session.uno = row.text("MemUno");
  session.token = row.text("MemToken");
  session.sid = row.text("MemId");
  // The last-login stamp is fourteen digits, year first down to seconds, in local time. The
  // 16-byte buffer holds them and the terminator.
  char stamp[16];
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &t);
  session.lastLoginTime = stamp;
  // The lambda captures session by value, so later callApi calls get these values after this
  // test's locals are gone.
  net::setSessionValuesProvider([session] { return session; });

  // Automatic sign-in: the session key alone names the member.
  auto automatic = net::callApi(kMemberLogin, net::ApiRequest(kMemberLogin));
  ASSERT_EQ(automatic.status, 200) << automatic.body;
  EXPECT_TRUE(automatic.success) << automatic.body;
  ASSERT_EQ(automatic.answer.rows().size(), 1u) << automatic.body;
  EXPECT_EQ(automatic.answer.rows()[0].text("MemUno"), session.uno);
}

TEST_F(ServiceTest, UntrustedWithoutTheServicesCa) {
  // With the CA setting cleared, the service's certificate cannot be verified, and httpPost is
  // expected to return 520.
  Global::instance().caFile_.clear();
  std::string body;
  EXPECT_EQ(httpPost(service_->apiUrl("/pcplayer/j_UpdateInfo.json"), "svc=WA", body), 520);
}

// Drives one HTTPSession. It sends the prepared request once connected, records the response code
// when the header arrives, counts body bytes, and wakes the waiting test on disconnect.
class Collector : public IoSessionEvent {
public:
  void onIoError(int, int, const std::string&) override {}
  // session must be set before connect is called, because this callback dereferences it.
  void onConnected(int) override { session->send(request.data(), request.size()); }
  void onHeaderReceived(int) override { code = session->responseCode(); }
  void onDisconnected(int) override {
    std::lock_guard lock(mutex);
    done = true;
    cv.notify_all();
  }
  void onSent(int, std::size_t) override {}
  // Only a byte count is kept; the content itself is not checked.
  void onReceived(int, const std::uint8_t*, std::size_t n) override { bytes += n; }

  HTTPSession* session = nullptr;
  std::string request, code;
  std::size_t bytes = 0;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

TEST_F(ServiceTest, ContentStreamsThroughTheSession) {
  const auto url = net::parseUrl(service_->contentUrl("/bytes/300000"));
  ASSERT_TRUE(url);
  Collector c;
  HTTPSession session(1, false, &c);
  c.session = &session;
  // The request asks from offset 100000 of a 300000-byte body. That leaves 200000 bytes, which is
  // why the test expects a 206 code and a content length of 200000.
  c.request = net::RequestHead::streamLoader(url->pathAndQuery, url->host, url->port, 100000).text();
  ASSERT_EQ(session.connect(url->host, url->port, url->tls, true), 0);
  // The lock is taken after connect. wait_for releases it while waiting so onDisconnected can set
  // done, and the predicate also covers a disconnect that came before the wait.
  std::unique_lock lock(c.mutex);
  ASSERT_TRUE(c.cv.wait_for(lock, std::chrono::seconds(30), [&] { return c.done; }));
  EXPECT_EQ(c.code, "206");
  EXPECT_EQ(session.contentLength_, 200000);
  EXPECT_EQ(c.bytes, 200000u);
}

}  // namespace
