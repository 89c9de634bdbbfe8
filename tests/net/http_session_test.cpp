// HTTPSession against real loopback servers, and its head parser fed with exact read splits.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <algorithm>
#include <future>

#include "net/http_session.h"
#include "net/request_head.h"
#include "net/response_limits.h"
#include "tests/net/loopback_server.h"
#include "tests/net/net_fixture.h"

namespace {

using namespace std::chrono_literals;
using nettest::Connection;
using nettest::LoopbackServer;

// Records the session's events; sends `request` as soon as it is connected.
class Owner : public IoSessionEvent {
public:
  // Records each callback as one line, in arrival order. Error lines carry the numeric code.
  void onIoError(int, int code, const std::string&) override { log.add("error:" + std::to_string(code)); }
  // Sends the request as soon as the connection is up. With an empty request, as in the parser
  // test, nothing is sent.
  void onConnected(int) override {
    log.add("connected");
    if (!request.empty() && session) session->send(request.data(), request.size());
  }
  void onHeaderReceived(int) override {
    // Shows the code and contentLength_ as they stand when the header event fires, for example
    // "header:206:5".
    log.add("header:" + session->responseCode() + ":" + std::to_string(session->contentLength_));
  }
  void onDisconnected(int) override { log.add("disconnected"); }
  void onSent(int, std::size_t n) override { log.add("sent:" + std::to_string(n)); }
  // Callbacks run on I/O service threads while the test thread reads bodyText, so the body is
  // guarded by the mutex.
  void onReceived(int, const std::uint8_t* d, std::size_t n) override {
    {
      std::lock_guard lock(mutex);
      body.append(reinterpret_cast<const char*>(d), n);
    }
    log.add("body:" + std::to_string(n));
  }
  std::string bodyText() {
    std::lock_guard lock(mutex);
    return body;
  }

  // Set by each test after the session is built and before connect. While it is null, onConnected
  // sends nothing.
  HTTPSession* session = nullptr;
  std::string request;
  nettest::EventLog log;
  std::mutex mutex;
  std::string body;
};

// The error line expected when the server closes the connection after the body.
const std::string kEof = "error:" + std::to_string(boost::asio::error::eof);

class HttpSessionTest : public ::testing::Test {
protected:
  // Starts the I/O service once for the suite, before any session connects. The `trust` member
  // points the CA setting at the test CA for each test.
  static void SetUpTestSuite() { nettest::startIoService(); }
  nettest::TrustedCa trust{nettest::TlsMaterial::shared().caCert};
};

TEST_F(HttpSessionTest, GetOverTlsDeliversHeadThenBodyThenEnd) {
  const auto& m = nettest::TlsMaterial::shared();
  std::promise<std::string> head;
  LoopbackServer server(
      [&](Connection& c) {
        head.set_value(c.readHead());
        c.write("HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\nContent-Range: bytes 10-14/15\r\n\r\nhello");
      },
      m.serverCert, m.serverKey);
  Owner owner;
  HTTPSession session(1, false, &owner);
  owner.session = &session;
  // An offset of 10 asks for bytes from 10 onward. The server answers with bytes 10 to 14 of 15.
  const auto request = net::RequestHead::streamLoader("/music/a.mp3?x=1", "127.0.0.1", server.port(), 10);
  owner.request = request.text();
  // Connects with TLS on. The request is sent from onConnected.
  ASSERT_EQ(session.connect("127.0.0.1", server.port(), true, true), 0);
  ASSERT_TRUE(owner.log.waitForLine("disconnected"));
  // The server received exactly the head the builder produced.
  EXPECT_EQ(head.get_future().get(), request.text());
  // The expected order is: connect, send with its byte count, header, body, end-of-stream error,
  // disconnect.
  EXPECT_EQ(owner.log.lines(),
            (std::vector<std::string>{"connected", "sent:" + std::to_string(owner.request.size()), "header:206:5",
                                      "body:5", kEof, "disconnected"}));
  EXPECT_EQ(owner.bodyText(), "hello");
  // headerText is the scheme, host and port on one line, followed by the raw head up to the blank
  // line.
  EXPECT_EQ(session.headerText(), "https://127.0.0.1:" + server.port() +
                                      "\r\nHTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n"
                                      "Content-Range: bytes 10-14/15\r\n\r\n");
}

TEST_F(HttpSessionTest, HeadAsLongAsItsCapFillsTheFirstReadBlockAndTheBodyFollows) {
  // A head of exactly the cap is the whole first read; the body comes in the next one. (Splits
  // inside a head, a CR and its LF included, are in the parser table below: the cap keeps a head
  // inside one read block.)
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n";
  while (head.size() + 8000 + 4 < net::kHeadCap) head += "X-Pad: " + std::string(7991, 'p') + "\r\n";
  // Each loop pad line is 8000 bytes (7 for "X-Pad: ", 7991 padding, 2 for CRLF). The last line's
  // padding is what remains, minus 4 for its CRLF and the blank line, minus 7 for the name, so the
  // total is exactly kHeadCap.
  head += "X-Pad: " + std::string(net::kHeadCap - head.size() - 4 - 7, 'p') + "\r\n\r\n";
  ASSERT_EQ(head.size(), net::kHeadCap);
  // The test relies on the cap being equal to the read block, so the head fills exactly one read.
  ASSERT_EQ(net::kHeadCap, HTTPSession::kReadBlock);
  LoopbackServer server([&](Connection& c) {
    c.readHead();
    c.write(head + "abc");
  });
  Owner owner;
  HTTPSession session(3, false, &owner);
  owner.session = &session;
  owner.request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(session.connect("127.0.0.1", server.port(), false, true), 0);
  ASSERT_TRUE(owner.log.waitForLine("disconnected"));
  // Exactly one header event, with the 3 body bytes delivered separately after it.
  EXPECT_EQ(owner.log.count("header:200:3"), 1);
  EXPECT_EQ(owner.bodyText(), "abc");
}

TEST_F(HttpSessionTest, NothingMovesWhileNotConnected) {
  Owner owner;
  HTTPSession session(1, false, &owner);
  EXPECT_EQ(session.send("x", 1), -1);
  EXPECT_EQ(session.receive(), -1);
  EXPECT_EQ(session.close(), 0);
  // Before any connect, send and receive return -1 and close returns 0. A host under .invalid does
  // not resolve, giving -2 with no events at all.
  EXPECT_EQ(session.connect("no-such-host.invalid", "80", false, true), -2);
  EXPECT_TRUE(owner.log.lines().empty());
}

TEST_F(HttpSessionTest, ReconnectDropsTheOldConnectionsData) {
  std::promise<void> stopOld;
  auto stopped = stopOld.get_future().share();
  LoopbackServer oldServer([&](Connection& c) {
    c.readHead();
    c.write("HTTP/1.1 200 OK\r\n\r\n");
    // The old server sends kReadBlock-sized blocks every 5 ms until it is stopped or a write
    // fails.
    const std::string block(HTTPSession::kReadBlock, 'A');
    while (stopped.wait_for(5ms) != std::future_status::ready) {
      if (!c.write(block)) break;
    }
  });
  LoopbackServer newServer([&](Connection& c) {
    c.readHead();
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nBBBB");
  });
  Owner owner;
  HTTPSession session(2, false, &owner);
  owner.session = &session;
  owner.request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(session.connect("127.0.0.1", oldServer.port(), false, true), 0);
  // More than six lines means body blocks are already arriving, so the reconnect happens
  // mid-stream.
  ASSERT_TRUE(owner.log.waitFor([](const auto& ls) { return ls.size() > 6; }));
  ASSERT_EQ(session.connect("127.0.0.1", newServer.port(), false, true), 0);
  ASSERT_TRUE(owner.log.waitForLine("disconnected"));
  stopOld.set_value();
  const std::string body = owner.bodyText();
  EXPECT_NE(body.find("BBBB"), std::string::npos);
  // After the new connection is up only its own bytes arrive; at most one old block may have been
  // in the middle of being handed over while connect ran.
  const auto lines = owner.log.lines();
  // Finds the second "connected". The lines after it belong to the new connection, apart from a
  // possible old block that was in flight.
  const auto second = std::find(std::next(std::find(lines.begin(), lines.end(), "connected")), lines.end(), "connected");
  ASSERT_NE(second, lines.end());
  int oldBlocksAfter = 0;
  for (auto it = second; it != lines.end(); ++it) {
    // Any body line other than the new response's "body:4" is counted as old data.
    if (it->rfind("body:", 0) == 0 && *it != "body:4") ++oldBlocksAfter;
  }
  EXPECT_LE(oldBlocksAfter, 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(owner.log.count("header:200:4"), 1);
}

TEST_F(HttpSessionTest, DestroyingTheSessionMidStreamStopsItsEvents) {
  std::promise<void> done;
  auto finished = done.get_future().share();
  LoopbackServer server([&](Connection& c) {
    c.readHead();
    c.write("HTTP/1.1 200 OK\r\n\r\n");
    const std::string block(HTTPSession::kReadBlock, 'z');
    while (finished.wait_for(1ms) != std::future_status::ready) {
      if (!c.write(block)) break;
    }
  });
  // Kept in unique_ptrs so the session can be destroyed first and the owner after it.
  auto owner = std::make_unique<Owner>();
  auto session = std::make_unique<HTTPSession>(1, false, owner.get());
  owner->session = session.get();
  owner->request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(session->connect("127.0.0.1", server.port(), false, true), 0);
  ASSERT_TRUE(owner->log.waitFor([](const auto& ls) { return ls.size() > 4; }));
  // The session is destroyed while the server is still writing. The owner is then freed, and the
  // sleep gives any stray callback time to reach freed memory, where a memory checker would catch
  // it.
  session.reset();
  const auto seen = owner->log.lines().size();
  owner.reset();  // any later event would reach freed memory
  std::this_thread::sleep_for(50ms);
  done.set_value();
  // This only confirms that streaming was under way; the real check is that nothing touched the
  // freed owner.
  EXPECT_GT(seen, 4u);
}

TEST_F(HttpSessionTest, LogsHeadAndShortBodyWhenLengthIsUnknown) {
  nettest::LogCapture log;
  LoopbackServer server([&](Connection& c) {
    c.readHead();
    c.write("HTTP/1.1 404 Not Found\r\nServer: t\r\n\r\nshort body");
  });
  Owner owner;
  // Passes true for the second argument. With no Content-Length, the head and the short body are
  // expected to appear in the application log.
  HTTPSession session(1, true, &owner);
  owner.session = &session;
  owner.request = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(session.connect("127.0.0.1", server.port(), false, true), 0);
  ASSERT_TRUE(owner.log.waitForLine("disconnected"));
  // The logged head has the same form as headerText: the URL line, then the raw head.
  EXPECT_TRUE(log.contains("HTTPSession::onReceived HTTP header=[http://127.0.0.1:" + server.port() +
                           "\r\nHTTP/1.1 404 Not Found\r\nServer: t\r\n\r\n]"))
      << log.text();
  EXPECT_TRUE(log.contains("HTTPSession::onReceived HTTP Body = short body")) << log.text();
}

// The head parser, fed exactly the reads a socket could deliver.
struct SplitCase {
  const char* name;
  std::vector<std::string> reads;
  std::string code;
  std::int64_t contentLength;
  // One entry per body event, given as chunk sizes.
  std::vector<std::string> bodyEvents;  // body chunk sizes after the header event
  std::string body;
};

class HeadParserTest : public ::testing::TestWithParam<SplitCase> {
protected:
  static void SetUpTestSuite() { nettest::startIoService(); }
};

// Splits the string into one-character reads, so every boundary is tried, including those between
// CR and LF.
std::vector<std::string> bytewise(const std::string& s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

TEST_P(HeadParserTest, SameResultWhateverTheSplit) {
  const auto& c = GetParam();
  std::promise<void> release;
  auto released = release.get_future().share();
  // The handler only waits, which keeps the connection open with no real data arriving. `released`
  // is captured by copy so the handler thread holds its own future.
  LoopbackServer server([released](Connection&) { released.wait(); });
  Owner owner;
  HTTPSession session(5, false, &owner);
  owner.session = &session;
  ASSERT_EQ(session.connect("127.0.0.1", server.port(), false, false), 0);
  ASSERT_TRUE(owner.log.waitForLine("connected"));
  // Feeds each read straight into the session's receive callback, in order.
  for (const auto& r : c.reads) {
    // Generation 1 is the socket this session made at its first connect.
    session.onReceived(1, reinterpret_cast<const std::uint8_t*>(r.data()), r.size());
  }
  // Expects connect, then exactly one header event, then one body event per chunk.
  std::vector<std::string> expected{"connected", "header:" + c.code + ":" + std::to_string(c.contentLength)};
  for (const auto& b : c.bodyEvents) expected.push_back("body:" + b);
  EXPECT_EQ(owner.log.lines(), expected);
  EXPECT_EQ(owner.bodyText(), c.body);
  EXPECT_EQ(session.responseCode(), c.code);
  // Releasing lets the server close, which may add error and disconnect lines, so only the body is
  // checked after this.
  release.set_value();
  // Events of another generation are ignored.
  session.onReceived(9, reinterpret_cast<const std::uint8_t*>("zz"), 2);
  EXPECT_EQ(owner.bodyText(), c.body);
}

// A 4-byte body, reused by the first two cases.
const std::string kSimple = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";

// ByteByByte gives four one-byte body events. CapitalNameAndBlanks shows the name matching ignores
// case and blanks after the colon are skipped. NoContentLength and NegativeLength both report 0,
// while the body bytes are still delivered. A status line without a space gives an empty code. A
// line without a colon is skipped, and bare LF line ends work like CRLF.
INSTANTIATE_TEST_SUITE_P(
    Splits, HeadParserTest,
    ::testing::Values(
        SplitCase{"OneRead", {kSimple}, "200", 4, {"4"}, "body"},
        SplitCase{"ByteByByte", bytewise(kSimple), "200", 4, {"1", "1", "1", "1"}, "body"},
        SplitCase{"CrAndLfInDifferentReads",
                  {"HTTP/1.1 200 OK\r", "\nContent-Length: 4\r", "\n\r", "\nbo", "dy"},
                  "200",
                  4,
                  {"2", "2"},
                  "body"},
        SplitCase{"CapitalNameAndBlanks", {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:  1234\r\n\r\n"}, "200", 1234, {}, ""},
        SplitCase{"PartialContent", {"HTTP/1.1 206 Partial Content\r\ncontent-length:7\r\n\r\n1234567"}, "206", 7,
                  {"7"}, "1234567"},
        SplitCase{"NoContentLength", {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\nrest"}, "200", 0, {"4"}, "rest"},
        SplitCase{"StatusLineWithoutBlank", {"HTTP/1.1\r\nContent-Length: 2\r\n\r\nok"}, "", 2, {"2"}, "ok"},
        SplitCase{"LineWithoutColonIgnored", {"HTTP/1.1 200 OK\r\ngarbage line\r\nContent-Length: 2\r\n\r\nok"}, "200",
                  2, {"2"}, "ok"},
        SplitCase{"BareLineFeeds", {"HTTP/1.1 302 Found\nContent-Length: 2\n\nok"}, "302", 2, {"2"}, "ok"},
        SplitCase{"NegativeLengthReadsAsAbsent", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"}, "200", 0, {}, ""},
        SplitCase{"BodyAfterHeadThenMore", {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabc", "def"}, "200", 6,
                  {"3", "3"}, "abcdef"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
