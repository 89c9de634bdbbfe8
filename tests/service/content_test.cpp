// The content host over real TCP: byte ranges and every fault, checked by the bytes that
// actually arrive; the inspection API's record of each transfer.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "service/content_host.h"
#include "support/service_fixture.h"

using testsupport::plainHttp;
using testsupport::ServiceFixture;

namespace {

// The expected bytes for any span: service::patternByte of each absolute offset. For example,
// pattern(10, 10) covers offsets 10 to 19, so a range body compares directly.
std::string pattern(std::uint64_t first, std::uint64_t count) {
  std::string out(count, '\0');
  for (std::uint64_t i = 0; i < count; ++i) out[i] = static_cast<char>(service::patternByte(first + i));
  return out;
}

rapidjson::Document parse(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  return doc;
}

// Connects, sends a GET, and reads with a short receive time-out: returns what arrived before the
// first quiet spell of `quietMs`, and whether the connection was still open then.
struct Partial {
  // The raw bytes read so far, status line and headers included.
  std::string received;
  bool stillOpen = false;
  // Left open for the caller to keep reading and then close.
  int fd = -1;
};

Partial readUntilQuiet(std::uint16_t port, const std::string& target, int quietMs) {
  Partial p;
  p.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The quiet spell goes into the microseconds field; for example, 700 ms becomes 700000.
  timeval tv{0, quietMs * 1000};
  ::setsockopt(p.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(p.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return p;
  // Connection: close makes the server end the connection after the answer, so a finished answer
  // shows as recv returning 0.
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(p.fd, req.data(), req.size(), MSG_NOSIGNAL);
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
    if (n > 0) {
      p.received.append(buf, static_cast<size_t>(n));
      continue;
    }
    // recv returns 0 when the server closed the connection. A -1 with EAGAIN or EWOULDBLOCK means
    // the time-out fired while the connection was still open.
    p.stillOpen = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  return p;
}

// Returns the text after the blank line that ends the headers, or an empty string if the headers
// have not fully arrived.
std::string bodyOf(const std::string& raw) {
  auto end = raw.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

}  // namespace

// One service process serves the whole suite, reset before each test so the transfer records start
// empty.
class ContentHostTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { svc = std::make_unique<ServiceFixture>(); }
  static void TearDownTestSuite() { svc.reset(); }
  void SetUp() override {
    ASSERT_TRUE(svc->ok()) << svc->error();
    ASSERT_TRUE(svc->reset());
  }
  static std::unique_ptr<ServiceFixture> svc;
};
std::unique_ptr<ServiceFixture> ContentHostTest::svc;

TEST_F(ContentHostTest, WholeResourceAndRanges) {
  auto whole = plainHttp(svc->contentPort(), "GET", "/bytes/100000");
  ASSERT_EQ(whole.status, 200);
  // The header map is read with lower-case names.
  EXPECT_EQ(whole.headers["content-length"], "100000");
  EXPECT_EQ(whole.headers["accept-ranges"], "bytes");
  EXPECT_EQ(whole.body, pattern(0, 100000));

  struct Case {
    const char* range;
    int status;
    std::uint64_t first, count;
    const char* contentRange;
  } cases[] = {
      {"bytes=40000-", 206, 40000, 60000, "bytes 40000-99999/100000"},
      {"bytes=10-19", 206, 10, 10, "bytes 10-19/100000"},
      {"bytes=-100", 206, 99900, 100, "bytes 99900-99999/100000"},
      {"bytes=100000-", 416, 0, 0, "bytes */100000"},
      {"bytes=7-3", 200, 0, 100000, ""},  // not a valid range: the whole resource
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto r = plainHttp(svc->contentPort(), "GET", "/bytes/100000", {}, std::string("Range: ") + c.range + "\r\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.headers["content-range"], c.contentRange);
    // The body of a 416 answer is not compared.
    if (c.status != 416) {
      EXPECT_EQ(r.body, pattern(c.first, c.count));
    }
  }
}

TEST_F(ContentHostTest, ShortAndDropSendExactlyNBytesOfAFullLength) {
  struct Case {
    const char* query;
    std::uint64_t expected;
  } cases[] = {{"?drop=12345", 12345}, {"?short=777", 777}, {"?drop=0", 0}, {"?short=200000", 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto r = plainHttp(svc->contentPort(), "GET", std::string("/bytes/100000") + c.query);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-length"], "100000");  // the announced length stays the full one
    EXPECT_EQ(r.body, pattern(0, c.expected));
  }
}

TEST_F(ContentHostTest, DroppedTransferResumesWithRange) {
  // The client's resume: the first answer breaks at 30000, the Range request carries on.
  auto first = plainHttp(svc->contentPort(), "GET", "/bytes/80000?drop=30000&times=1");
  ASSERT_EQ(first.body.size(), 30000u);
  auto rest = plainHttp(svc->contentPort(), "GET", "/bytes/80000?drop=30000&times=1", {}, "Range: bytes=30000-\r\n");
  ASSERT_EQ(rest.status, 206);
  EXPECT_EQ(first.body + rest.body, pattern(0, 80000));

  // The inspection API keeps one record per transfer, in arrival order.
  auto records = parse(svc->inspect("/content").body);
  ASSERT_TRUE(records.IsArray());
  ASSERT_EQ(records.Size(), 2u);
  EXPECT_EQ(records[0]["bytesSent"].GetInt64(), 30000);
  EXPECT_FALSE(records[0]["completed"].GetBool());
  EXPECT_STREQ(records[0]["fault"].GetString(), "drop=30000&times=1");
  EXPECT_EQ(records[1]["firstByte"].GetInt64(), 30000);
  EXPECT_EQ(records[1]["bytesSent"].GetInt64(), 50000);
  EXPECT_TRUE(records[1]["completed"].GetBool());
  EXPECT_STREQ(records[1]["range"].GetString(), "bytes=30000-");
  EXPECT_STREQ(records[1]["fault"].GetString(), "");
}

TEST_F(ContentHostTest, StatusFaults) {
  // Fault statuses must come without any of the pattern bytes in the body.
  for (int status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    auto r = plainHttp(svc->contentPort(), "GET", "/bytes/1000?status=" + std::to_string(status));
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body.find(pattern(0, 16)), std::string::npos);
  }
  // A status value that is not a number is refused with 400.
  EXPECT_EQ(plainHttp(svc->contentPort(), "GET", "/bytes/1000?status=abc").status, 400);
  EXPECT_EQ(plainHttp(svc->contentPort(), "GET", "/nothing/here").status, 404);
  EXPECT_EQ(plainHttp(svc->contentPort(), "GET", "/songs/99999999_192.mp3").status, 404);
}

TEST_F(ContentHostTest, StallInTheMiddleHoldsBackTheRest) {
  // 5000 bytes arrive, then nothing for the stall, then the rest on the same connection.
  Partial p = readUntilQuiet(svc->contentPort(), "/bytes/20000?stall=2&stall_at=5000", 700);
  EXPECT_TRUE(p.stillOpen);
  EXPECT_EQ(bodyOf(p.received), pattern(0, 5000));
  // Waits up to 10 seconds for the rest; the loop ends when the server closes after the full
  // answer.
  timeval tv{10, 0};
  ::setsockopt(p.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[65536];
  for (ssize_t n; (n = ::recv(p.fd, buf, sizeof buf, 0)) > 0;) p.received.append(buf, static_cast<size_t>(n));
  ::close(p.fd);
  EXPECT_EQ(bodyOf(p.received), pattern(0, 20000));
}

TEST_F(ContentHostTest, StallBeforeTheHeaderSendsNothing) {
  // A stall without stall_at happens before the headers, so nothing at all arrives in the quiet
  // spell.
  Partial p = readUntilQuiet(svc->contentPort(), "/bytes/100?stall=2", 700);
  EXPECT_TRUE(p.stillOpen);
  EXPECT_TRUE(p.received.empty());
  ::close(p.fd);
}

TEST_F(ContentHostTest, RunWideFaultFromTheInspectionApi) {
  // A run-wide fault of short=100 for two requests: the first two answers are cut to 100 bytes and
  // the third is whole.
  auto set = svc->inspectPost("/faults", "short=100&times=2");
  ASSERT_EQ(set.status, 200) << set.body;
  for (int i = 0; i < 3; ++i) {
    auto r = plainHttp(svc->contentPort(), "GET", "/bytes/1000");
    EXPECT_EQ(r.body.size(), i < 2 ? 100u : 1000u) << "request " << i;
  }
  // A request's own fault wins over the run-wide one.
  ASSERT_EQ(svc->inspectPost("/faults", "status=500").status, 200);
  // The request's own short=10 overrides the run-wide status=500; a request without its own fault
  // gets the 500.
  EXPECT_EQ(plainHttp(svc->contentPort(), "GET", "/bytes/1000?short=10").body.size(), 10u);
  EXPECT_EQ(plainHttp(svc->contentPort(), "GET", "/bytes/1000").status, 500);
  // A drop value that is not a number is refused with 400.
  EXPECT_EQ(svc->inspectPost("/faults", "drop=zz").status, 400);
  // DELETE on the inspection port clears the run-wide fault, so the next request succeeds.
  ASSERT_EQ(plainHttp(svc->inspectPort(), "DELETE", "/faults").status, 200);
  EXPECT_EQ(plainHttp(svc->contentPort(), "GET", "/bytes/1000").status, 200);
}

TEST_F(ContentHostTest, SongsAreServedWithRanges) {
  auto whole = plainHttp(svc->contentPort(), "GET", "/songs/30000010_192.mp3");
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.headers["content-type"], "audio/mpeg");
  ASSERT_GT(whole.body.size(), 100000u);  // 18 s at 192 kbit/s
  EXPECT_EQ(whole.body.substr(0, 3), "ID3");
  const std::string target = "/songs/30000010_192.mp3?drop=50000&times=1";
  // A dropped song transfer resumed with Range must join back into the exact file.
  auto first = plainHttp(svc->contentPort(), "GET", target);
  auto rest = plainHttp(svc->contentPort(), "GET", target, {}, "Range: bytes=50000-\r\n");
  EXPECT_EQ(first.body.size(), 50000u);
  EXPECT_EQ(first.body + rest.body, whole.body);
  // A HEAD request for the flac file returns only its status and type.
  auto flac = plainHttp(svc->contentPort(), "HEAD", "/songs/30000010_flac");
  EXPECT_EQ(flac.status, 200);
  EXPECT_EQ(flac.headers["content-type"], "audio/flac");
}

TEST(ContentHostConfig, FaultFromTheCommandLine) {
  ServiceFixture::Options options;
  options.extraArgs = {"--fault", "drop=10&times=1"};
  // A separate service with its own command line, apart from the suite's shared fixture.
  ServiceFixture svc(options);
  ASSERT_TRUE(svc.ok()) << svc.error();
  // The --fault given at start-up acts once, like a run-wide fault with times=1.
  EXPECT_EQ(plainHttp(svc.contentPort(), "GET", "/bytes/1000").body.size(), 10u);
  EXPECT_EQ(plainHttp(svc.contentPort(), "GET", "/bytes/1000").body.size(), 1000u);
}

TEST_F(ContentHostTest, PrepareMakesSongFilesAhead) {
  // Prepares both formats of one song ahead, as files in the catalogue directory.
  ASSERT_TRUE(svc->prepareSongs("30000007", "preview.mp3,192.mp3"));
  EXPECT_TRUE(std::filesystem::exists(svc->catalogueDir() + "/songs/30000007_preview.mp3"));
  EXPECT_TRUE(std::filesystem::exists(svc->catalogueDir() + "/songs/30000007_192.mp3"));
  // An unknown song gives 404, and an unknown format gives 400.
  EXPECT_EQ(svc->inspectPost("/prepare", "songs=123").status, 404);
  EXPECT_EQ(svc->inspectPost("/prepare", "songs=30000007&formats=wav").status, 400);
}

TEST(ContentHostConfig, IdleConnectionsAreClosed) {
  ServiceFixture::Options options;
  options.extraArgs = {"--idle-seconds", "1"};
  ServiceFixture svc(options);
  ASSERT_TRUE(svc.ok()) << svc.error();
  // The same check runs on the plain content port and on the HTTPS API port.
  for (std::uint16_t port : {svc.contentPort(), svc.apiPort()}) {
    SCOPED_TRACE(port);
    // Connect and say nothing (not even a TLS hello): the service hangs up.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The 20-second receive time-out is the bound that the one-second idle limit must beat.
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    char c;
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0);  // an orderly end, not the 20-second time-out
    ::close(fd);
  }
  // A client that does send its request is served as usual.
  EXPECT_EQ(plainHttp(svc.contentPort(), "GET", "/bytes/10").status, 200);
}
