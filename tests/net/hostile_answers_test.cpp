// Every client path against servers that answer the way a broken or hostile peer does: heads and
// bodies past their caps, lengths nobody should reserve, silence and trickles, cut status lines.
// Each ends in the path's normal failure with a log line that says why, within its time bound
// and without the memory growing (this program runs under a memory ceiling).
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "net/api_answer.h"
#include "net/http_client.h"
#include "net/http_session.h"
#include "net/response_limits.h"
#include "support/hostile_server.h"
#include "support/memory_limit.h"
#include "tests/net/net_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HostileAnswer;
using testsupport::HostileServer;

std::string headLines(int count, std::size_t length) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "X-Pad-" + std::to_string(i) + ": " + std::string(length, 'p') + "\r\n";
  return s;
}

const std::string kLongLine = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n{}";
const std::string kLongHead = "HTTP/1.1 200 OK\r\n" + headLines(80, 1000) + "\r\n{}";
const std::string kMiB(1 << 20, 'x');

struct ClientCase {
  const char* name;
  HostileAnswer answer;
  bool tls;
  std::string logged;  // what the log says about why
};

class HostileClientTest : public ::testing::TestWithParam<ClientCase> {
protected:
  std::string url(const HostileServer& s) const { return s.url(GetParam().tls ? "https" : "http", "/p"); }
  std::unique_ptr<HostileServer> serve() const {
    const auto& m = nettest::TlsMaterial::shared();
    return GetParam().tls ? std::make_unique<HostileServer>(GetParam().answer, m.serverCert, m.serverKey)
                          : std::make_unique<HostileServer>(GetParam().answer);
  }
  nettest::TrustedCa trust{nettest::TlsMaterial::shared().caCert};
  nettest::LogCapture log;
};

// The service answers (httpPost): every case is a failed attempt, so the caller sees 520.
using HostilePostTest = HostileClientTest;

TEST_P(HostilePostTest, EndsAsUnreachableWithTheReasonLogged) {
  auto server = serve();
  std::string response = "stale";
  EXPECT_EQ(httpPost(url(*server), "a=1", response), net::kUnreachable);
  EXPECT_EQ(response, "");
  EXPECT_EQ(server->accepted(), 3);
  EXPECT_TRUE(log.contains(GetParam().logged)) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostilePostTest,
    ::testing::Values(
        ClientCase{"HeadLinePastCap", {kLongLine}, false, "response head line longer than 8192 bytes"},
        ClientCase{"HeadPastCap", {kLongHead}, false, "response head longer than 65536 bytes"},
        ClientCase{"HeadPastCapOverTls", {kLongHead}, true, "response head longer than 65536 bytes"},
        ClientCase{"AnnouncedLengthAboveCap",
                   {"HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n", "", 0, 0ms, true},
                   false,
                   "announced answer length above 4194304 bytes"},
        // Without a length the body is read until it crosses the cap, then the transfer stops.
        ClientCase{"EndlessBodyWithoutLength",
                   {"HTTP/1.1 200 OK\r\n\r\n", kMiB, std::uint64_t{64} << 20},
                   false,
                   "answer body longer than 4194304 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The blocking GET (pictures), with short time-outs so silence costs the test little.
using HostileGetTest = HostileClientTest;

TEST_P(HostileGetTest, FailsWithinItsBoundsWithTheReasonLogged) {
  auto server = serve();
  net::AnswerLimits limits;
  limits.bodyCap = 1 << 20;
  // Long enough for a TLS handshake on a busy machine under the sanitizers.
  limits.connectTimeoutMs = 2000;
  limits.totalTimeoutMs = 2500;
  std::string response = "stale";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(httpGet(url(*server), response, limits), net::kUnreachable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "two attempts of 2.5 s at most, with slack";
  EXPECT_EQ(response, "");
  EXPECT_EQ(server->accepted(), 2);
  EXPECT_TRUE(log.contains(GetParam().logged)) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileGetTest,
    ::testing::Values(
        ClientCase{"AcceptsAndNeverAnswers", {"", "", 0, 0ms, false, true}, false, "imed out"},
        ClientCase{"NeverAnswersOverTls", {"", "", 0, 0ms, false, true}, true, "imed out"},
        ClientCase{"TricklesForEver",
                   {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "t", 0, 20ms},
                   false,
                   "imed out"},
        ClientCase{"AnnouncedPictureAboveCap",
                   {"HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n", "", 0, 0ms, true},
                   false,
                   "announced answer length above 1048576 bytes"},
        ClientCase{"PictureBodyPastCap",
                   {"HTTP/1.1 200 OK\r\n\r\n", kMiB, std::uint64_t{3} << 20},
                   false,
                   "answer body longer than 1048576 bytes"},
        ClientCase{"HeadLinePastCap", {kLongLine}, true, "response head line longer than 8192 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileStatusLineTest, OnlyAWholeStatusLineCounts) {
  struct Case {
    const char* line;
    const char* code;
  } cases[] = {
      {"HTTP/1.1 200 OK", "200"},
      {"HTTP/1.1 206", "206"},
      {"HTTP/1.0 404 Not Found", "404"},
      {"HTTP/1.1 20", ""},
      {"HTTP/1.1 2000 OK", ""},
      {"HTTP/1.1 2x0 OK", ""},
      {"HTTP/1.1  200 OK", ""},
      {"ICY 200 OK", ""},
      {"HTTP/ 200 OK", ""},
      {"HTTP/1.1", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(net::ResponseHead::statusCodeOf(c.line), c.code) << c.line;
  // Through curl, a cut status line is never a success either.
  HostileServer server({"HTTP/1.1 20\r\nContent-Length: 2\r\n\r\n{}"});
  std::string response;
  const int status = httpPost(server.url("http", "/p"), "a=1", response);
  EXPECT_FALSE(status >= 200 && status < 300) << status;
}

// The streaming session: a refused head is one log line, the owner's error event and the end of
// the connection; the body never starts.
class Recorder : public IoSessionEvent {
public:
  void onIoError(int, int code, const std::string&) override { log.add("error:" + std::to_string(code)); }
  void onConnected(int) override {
    log.add("connected");
    const std::string request = "GET /s HTTP/1.1\r\nConnection: close\r\n\r\n";
    session->send(request.data(), request.size());
  }
  void onHeaderReceived(int) override { log.add("header:" + session->responseCode()); }
  void onDisconnected(int) override { log.add("disconnected"); }
  void onSent(int, std::size_t) override {}
  void onReceived(int, const std::uint8_t*, std::size_t n) override {
    body += n;
    if (throwOnBody) throw std::bad_alloc();
  }
  HTTPSession* session = nullptr;
  nettest::EventLog log;
  std::atomic<std::size_t> body{0};
  bool throwOnBody = false;
};

struct SessionCase {
  const char* name;
  std::string head;
  bool tls;
  std::string logged;  // empty: the head is taken
  std::string code;
};

class HostileSessionTest : public ::testing::TestWithParam<SessionCase> {
protected:
  static void SetUpTestSuite() { nettest::startIoService(); }
  nettest::TrustedCa trust{nettest::TlsMaterial::shared().caCert};
  nettest::LogCapture log;
};

TEST_P(HostileSessionTest, RefusedHeadEndsTheConnectionOnce) {
  const auto& c = GetParam();
  const auto& m = nettest::TlsMaterial::shared();
  HostileAnswer answer{c.head, "b", 10};
  auto server = c.tls ? std::make_unique<HostileServer>(answer, m.serverCert, m.serverKey)
                      : std::make_unique<HostileServer>(answer);
  Recorder owner;
  HTTPSession session(1, true, &owner);
  owner.session = &session;
  ASSERT_EQ(session.connect("127.0.0.1", server->port(), c.tls, true), 0);
  ASSERT_TRUE(owner.log.waitForLine("disconnected"));
  const auto lines = owner.log.lines();
  if (c.logged.empty()) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "header:" + c.code);
    EXPECT_EQ(owner.body, 10u);
    return;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"connected", "error:" + std::to_string(EPROTO), "disconnected"}));
  EXPECT_EQ(owner.body, 0u);
  EXPECT_TRUE(log.contains("HTTPSession::onReceived response refused: " + c.logged)) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Heads, HostileSessionTest,
    ::testing::Values(
        SessionCase{"HeadLinePastCap", kLongLine, false, "response head line longer than 8192 bytes"},
        SessionCase{"HeadLinePastCapOverTls", kLongLine, true, "response head line longer than 8192 bytes"},
        SessionCase{"HeadPastCap", kLongHead, false, "response head longer than 65536 bytes"},
        SessionCase{"LengthAboveTheCeiling", "HTTP/1.1 200 OK\r\nContent-Length: 2147483649\r\n\r\n", false,
                    "Content-Length 2147483649 above the ceiling"},
        SessionCase{"LengthBeyond64Bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
                    false, "Content-Length 99999999999999999999999 above the ceiling"},
        SessionCase{"LengthAtTheCeiling", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", false, "",
                    "200"},
        SessionCase{"CutStatusLine", "HTTP/1.1 20\r\n\r\n", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileSessionOwnerTest, AnOwnerThatThrowsClosesItsConnectionNotTheProcess) {
  nettest::startIoService();
  nettest::LogCapture log;
  HostileServer server({"HTTP/1.1 200 OK\r\n\r\n", kMiB, std::uint64_t{8} << 20});
  Recorder owner;
  owner.throwOnBody = true;
  HTTPSession session(1, false, &owner);
  owner.session = &session;
  ASSERT_EQ(session.connect("127.0.0.1", server.port(), false, true), 0);
  ASSERT_TRUE(owner.log.waitForLine("disconnected"));
  EXPECT_TRUE(log.contains("SocketBase::notify event failed, connection closed: std::bad_alloc")) << log.text();
  // The workers live on: a second connection is served as usual.
  Recorder next;
  HTTPSession again(2, false, &next);
  next.session = &again;
  ASSERT_EQ(again.connect("127.0.0.1", server.port(), false, true), 0);
  EXPECT_TRUE(next.log.waitForLine("header:200"));
}

// The JSON answer reader: nesting a recursive reader could not survive and NULs that C strings
// would cut are refused with a log line; ordinary answers are read as before.
TEST(HostileJsonTest, DeepNestingAndNulsAreRefusedBeforeUse) {
  const auto nested = [](int depth) {
    return "{\"a\":" + std::string(static_cast<std::size_t>(depth - 1), '[') + std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  struct Case {
    const char* name;
    std::string body;
    bool parsed;
    const char* logged;
  } cases[] = {
      {"AsDeepAsAllowed", nested(net::kMaxAnswerDepth), true, ""},
      {"OneLevelTooDeep", nested(net::kMaxAnswerDepth + 1), false, "nested deeper than 32 levels"},
      // Half a million open brackets: a recursive reader would run out of stack.
      {"UnclosedMillionBrackets", "{\"a\":" + std::string(500000, '['), false, "nested deeper than 32 levels"},
      {"BracketsInsideTextsDoNotCount", "{\"a\":\"" + std::string(100, '[') + "\\\"{\"}", true, ""},
      {"NulInsideAText", R"({"Result":{"RetCode":"0"},"DATA0":{"STREAMING_MP3_URL":"http://a/x\u0000.evil"}})", false,
       "a text holds a NUL character"},
      {"NulInsideAKey", R"({"Re\u0000sult":{"RetCode":"0"}})", false, "a text holds a NUL character"},
      {"RawNulIsNotJson", std::string("{\"a\":\"x\0y\"}", 11), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nettest::LogCapture log;
    net::ApiAnswer answer;
    EXPECT_EQ(answer.parse(c.body), c.parsed);
    if (!c.parsed) EXPECT_NE(answer.parseError(), 0);
    if (*c.logged) EXPECT_TRUE(log.contains(std::string("ApiAnswer::parse answer refused: ") + c.logged)) << log.text();
  }
}

}  // namespace
