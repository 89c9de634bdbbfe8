// The stream-log sender: queue order under a slow first request, the three bodies as the service
// receives them, and the usage notices of the play-log answer.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "api_test_support.h"
#include "net/api/server_notifier.h"
#include "net/api/stream_info.h"
#include "relay_server.h"
#include "service_env.h"

using namespace flowtest;
using net::api::ServerNotifier;
using net::api::StreamReport;
using net::api::UsageNotice;

namespace {

class ServerNotifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.reset();
    signOutOfRequests();
  }
  void TearDown() override { signOutOfRequests(); }

  // Polls idle() every 20 ms and returns false once `seconds` have passed without the queue
  // draining.
  static bool waitIdle(ServerNotifier& n, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!n.idle()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  ServiceEnv& env = ServiceEnv::shared();
};

}  // namespace

// A notice is shown only when both RetCode and rtnCd are "0" and a count key is present. In the
// second case FULLTRACK_STMCNT wins over RemainCnt even though it comes later in the body, so the
// order of the checks decides, not the order in the body.
TEST(UsageNotice, FirstPresentKeyDecides) {
  struct Case {
    const char* body;
    bool shown;
    const char* title;
    const char* detail;
  } cases[] = {
      {R"({"Result":{"RetCode":"0"},"DATA1":{"rtnCd":"0","RemainCnt":"12"}})", true,
       "음악감상 차감형 상품을 이용중입니다.", "(12회 남음)"},
      {R"({"Result":{"RetCode":"0"},"DATA1":{"rtnCd":"0","RemainCnt":"5","FULLTRACK_STMCNT":"2"}})", true,
       "풀트랙 제공 음원을 이용중입니다.", "(2회 남음)"},
      {R"({"Result":{"RetCode":"0"},"DATA1":{"rtnCd":"0","DPMRSTM_YN":"Y","DPMRSTM_CNT":"4"}})", true,
       "음악감상 후불형 상품을 이용중입니다.", "(사용누적 : 4회)"},
      {R"({"Result":{"RetCode":"0"},"DATA1":{"rtnCd":"0"}})", false, "", ""},
      {R"({"Result":{"RetCode":"0"},"DATA1":{"rtnCd":"9001","RemainCnt":"3"}})", false, "", ""},
      {R"({"Result":{"RetCode":"E00002"},"DATA1":{"rtnCd":"0","RemainCnt":"3"}})", false, "", ""},
      {"not json", false, "", ""},
  };
  for (const auto& c : cases) {
    UsageNotice n;
    EXPECT_EQ(ServerNotifier::usageNoticeFromAnswer("u", c.body, n), c.shown) << c.body;
    if (c.shown) {
      EXPECT_EQ(n.title, c.title);
      EXPECT_EQ(n.detail, c.detail);
    }
  }
}

TEST_F(ServerNotifierTest, ReportsReachTheServiceInQueueOrderWithTheirBodies) {
  // This member's plan is counted plays, which is what produces the music notice checked below.
  const std::string uno = signInForRequests("counted");
  auto info = net::api::requestStreamInfo("30000003", 320, "");
  ASSERT_TRUE(info.accepted());

  std::mutex m;
  std::vector<UsageNotice> music, video;
  ServerNotifier notifier;
  notifier.setNoticeReceiver(StreamReport::Music, [&](const UsageNotice& n) {
    std::lock_guard lock(m);
    music.push_back(n);
  });
  notifier.setNoticeReceiver(StreamReport::Video, [&](const UsageNotice& n) {
    std::lock_guard lock(m);
    video.push_back(n);
  });
  // The three reports are queued in this order, and the service must record them in the same
  // order.
  notifier.notifyStreamCount(StreamReport::Music, uno, "30000003", "20000001", "10000001", "");
  notifier.notifyStreamLog(StreamReport::Music, uno, info.info.logParam);
  notifier.notifyFullStreamLog(StreamReport::Music, uno, "30000003");
  ASSERT_TRUE(waitIdle(notifier, 30));

  const auto reports = env.reports();
  ASSERT_EQ(paths(reports), (std::vector<std::string>{"/pcplayer/player/jStmCntProc.json",
                                                      "/pcplayer/player/jStmLog.json",
                                                      "/pcplayer/player/jFullStmLog.json"}));
  EXPECT_EQ(reports[0].field("unm"), uno);
  EXPECT_EQ(reports[0].field("axnm"), "20000001");
  EXPECT_EQ(reports[0].field("xxnm"), "10000001");
  // The empty last argument arrives as an empty stmf field.
  EXPECT_EQ(reports[0].field("stmf"), "");
  EXPECT_EQ(reports[0].code, "0");
  EXPECT_EQ(reports[1].field("LOG_PARAM"), info.info.logParam);
  EXPECT_EQ(reports[1].member, uno);  // the key was made when sending
  EXPECT_EQ(reports[2].field("xgnm"), "30000003");
  EXPECT_EQ(reports[2].code, "0");

  std::lock_guard lock(m);
  ASSERT_EQ(music.size(), 1u);  // a plan of counted plays: 20, one used
  EXPECT_EQ(music[0].title, "음악감상 차감형 상품을 이용중입니다.");
  EXPECT_EQ(music[0].detail, "(19회 남음)");
  // All three reports were Music, so only the music receiver was called.
  EXPECT_TRUE(video.empty());
}

TEST_F(ServerNotifierTest, OrderHoldsWhileTheFirstReportUsesItsWholeRetryTime) {
  const std::string uno = signInForRequests("demo");
  // Every attempt of the stream count is cut off, so it takes all three attempts and is lost;
  // the two behind it wait and then go out in their order.
  RelayServer relay(env.service().tlsFiles().serverCert, env.service().tlsFiles().serverKey, env.apiHost(),
                    [](const RelayRequest& r) {
                      RelayReply reply;
                      if (r.path == "/pcplayer/player/jStmCntProc.json") {
                        reply.action = RelayReply::Drop;
                        reply.delayMs = 300;
                      }
                      return reply;
                    });
  Global::instance().apiHost_ = relay.host();
  ServerNotifier notifier;
  notifier.notifyStreamCount(StreamReport::Music, uno, "30000003", "20000001", "10000001", "");
  notifier.notifyFullStreamLog(StreamReport::Music, uno, "30000003");
  notifier.notifyFullStreamLog(StreamReport::Music, uno, "30000002");
  ASSERT_TRUE(waitIdle(notifier, 30));
  env.pointSettingsAtService();

  std::vector<std::string> seen;
  // "#2" marks the second full-stream log so the two jFullStmLog entries can be told apart.
  for (const auto& r : relay.seen()) seen.push_back(r.path + (r.body.find("xgnm=30000002") != std::string::npos ? "#2" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"/pcplayer/player/jStmCntProc.json", "/pcplayer/player/jStmCntProc.json",
                                            "/pcplayer/player/jStmCntProc.json", "/pcplayer/player/jFullStmLog.json",
                                            "/pcplayer/player/jFullStmLog.json#2"}));
  const auto reports = env.reports();
  // Only two reports reach the service; the dropped count never does.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].field("xgnm"), "30000003");
  EXPECT_EQ(reports[1].field("xgnm"), "30000002");
}

TEST_F(ServerNotifierTest, QueuingReturnsAtOnceAndTheSenderStartsWithTheFirstReport) {
  ServerNotifier notifier;
  // A new notifier is idle before anything has been queued.
  EXPECT_TRUE(notifier.idle());
  RelayServer relay(env.service().tlsFiles().serverCert, env.service().tlsFiles().serverKey, env.apiHost(),
                    [](const RelayRequest&) {
                      RelayReply reply;
                      // Forwarding every request 800 ms late shows whether queuing blocks the
                      // caller.
                      reply.delayMs = 800;
                      return reply;
                    });
  Global::instance().apiHost_ = relay.host();
  const auto start = std::chrono::steady_clock::now();
  // An empty member number queues a guest's report.
  for (int i = 0; i < 3; ++i) notifier.notifyFullStreamLog(StreamReport::Video, "", "30000001");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // Right after queuing the sender is already busy with the first report.
  EXPECT_FALSE(notifier.idle());
  ASSERT_TRUE(waitIdle(notifier, 30));
  EXPECT_EQ(relay.seen().size(), 3u);
  env.pointSettingsAtService();
}
