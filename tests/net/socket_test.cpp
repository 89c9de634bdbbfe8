// Sockets on real loopback connections, plain and TLS.
#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <chrono>
#include <future>

#include "net/ssl_socket.h"
#include "net/tcp_socket.h"
#include "tests/net/loopback_server.h"
#include "tests/net/net_fixture.h"

namespace {

using namespace std::chrono_literals;
using nettest::Connection;
using nettest::LoopbackServer;

// Turns every socket event into a line in an EventLog and keeps the received bytes. Lines for id 7
// carry no prefix; any other id is prefixed as "id:".
class Recorder : public SocketEvent {
public:
  void onIoError(int id, int code, const std::string&) override { log.add(tag(id) + "error:" + std::to_string(code)); }
  void onConnected(int id) override { log.add(tag(id) + "connected"); }
  void onDisconnected(int id) override { log.add(tag(id) + "disconnected"); }
  void onSent(int id, std::size_t n) override { log.add(tag(id) + "sent:" + std::to_string(n)); }
  // Bytes are stored under their own mutex before the log line is added. So a test that has seen a
  // "received" line finds the bytes already there.
  void onReceived(int id, const std::uint8_t* d, std::size_t n) override {
    {
      std::lock_guard lock(mutex);
      data.append(reinterpret_cast<const char*>(d), n);
    }
    log.add(tag(id) + "received:" + std::to_string(n));
  }
  // 7 is makeSocket's default id, so a single socket's log reads as bare event names such as
  // "connected".
  std::string tag(int id) const { return id == 7 ? "" : std::to_string(id) + ":"; }

  nettest::EventLog log;
  std::mutex mutex;
  std::string data;
};

// Expected line for the end-of-stream error, which sockets report just before "disconnected" when
// the peer closes.
const std::string kEof = "error:" + std::to_string(boost::asio::error::eof);

enum class Kind { Tcp, Tls };

// Builds a plain or TLS socket on the pool's I/O service. Both are used through SocketBase, so
// each test runs unchanged for both kinds.
std::shared_ptr<SocketBase> makeSocket(Kind kind, SocketEvent* receiver, int id = 7) {
  auto io = IoServicePool::instance().ioService();
  if (kind == Kind::Tls) return std::make_shared<SSLSocket>(id, receiver, io);
  return std::make_shared<TCPSocket>(id, receiver, io);
}

// Each TEST_P on this fixture runs once per Kind listed in INSTANTIATE_TEST_SUITE_P.
class SocketTest : public ::testing::TestWithParam<Kind> {
protected:
  static void SetUpTestSuite() { nettest::startIoService(); }

  // For Tls, the server presents the shared server certificate and key. The client accepts it
  // through the CA held by the trust member.
  std::unique_ptr<LoopbackServer> serve(LoopbackServer::Handler h) {
    if (GetParam() == Kind::Tls) {
      const auto& m = nettest::TlsMaterial::shared();
      return std::make_unique<LoopbackServer>(std::move(h), m.serverCert, m.serverKey);
    }
    return std::make_unique<LoopbackServer>(std::move(h));
  }

  // As a member, the CA stays configured for the whole life of each test.
  nettest::TrustedCa trust{nettest::TlsMaterial::shared().caCert};
  Recorder rec;
};

TEST_P(SocketTest, UnresolvableNameFailsAtOnceWithoutEvent) {
  nettest::LogCapture log;
  auto s = makeSocket(GetParam(), &rec);
  // A name that cannot resolve returns -2 from connect at once. The sleep gives any stray event
  // time to arrive before the test checks that none did.
  EXPECT_EQ(s->connect("no-such-host.invalid", "80"), -2);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(rec.log.lines().empty());
  EXPECT_TRUE(log.contains("TCPSocket::connect failure-"));
  const auto start = std::chrono::steady_clock::now();
  s.reset();  // never connected: destruction does not wait for a close
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_P(SocketTest, ServerSendsHundredBytesAndCloses) {
  auto server = serve([](Connection& c) { c.write(std::string(100, 'x')); });
  auto s = makeSocket(GetParam(), &rec);
  ASSERT_EQ(s->connect("127.0.0.1", server->port()), 0);
  ASSERT_TRUE(rec.log.waitForLine("connected"));
  // A second connect on an open socket returns -1. The existing connection keeps working, as the
  // following read shows.
  EXPECT_EQ(s->connect("127.0.0.1", server->port()), -1) << "connect on an open socket";
  // The read asks for up to 65536 bytes. The server closes after 100, so the log shows the 100
  // bytes, then eof, then disconnected.
  ASSERT_EQ(s->receive(65536), 0);
  ASSERT_TRUE(rec.log.waitForLine("disconnected"));
  EXPECT_EQ(rec.log.lines(), (std::vector<std::string>{"connected", "received:100", kEof, "disconnected"}));
  EXPECT_EQ(rec.data, std::string(100, 'x'));
  // Once disconnected, both receive and write return -1.
  EXPECT_EQ(s->receive(10), -1) << "receive on a closed socket";
  EXPECT_EQ(s->write(std::make_shared<Packet>("a", 1)), -1);
}

TEST_P(SocketTest, ReadCompletesAtMaxBytesWithoutWaitingForTheClose) {
  std::promise<void> release;
  auto released = release.get_future().share();
  auto server = serve([released](Connection& c) {
    c.write(std::string(300, 'y'));
    released.wait();
  });
  auto s = makeSocket(GetParam(), &rec);
  ASSERT_EQ(s->connect("127.0.0.1", server->port()), 0);
  ASSERT_TRUE(rec.log.waitForLine("connected"));
  // The first read asks for 200 of the 300 bytes sent and completes at exactly 200.
  s->receive(200);
  ASSERT_TRUE(rec.log.waitForLine("received:200"));
  s->receive(200);  // 100 more are there; the rest only arrives with the close
  std::this_thread::sleep_for(100ms);
  // The second read has only 100 bytes waiting, so it reports nothing until the server's close
  // ends the stream.
  EXPECT_EQ(rec.log.count("received:100"), 0);
  release.set_value();
  ASSERT_TRUE(rec.log.waitForLine("disconnected"));
  EXPECT_EQ(rec.log.lines(),
            (std::vector<std::string>{"connected", "received:200", "received:100", kEof, "disconnected"}));
}

TEST_P(SocketTest, PacketsGoOutWholeAndInOrder) {
  std::promise<std::string> got;
  // Just over 3 MiB plus an odd 17 bytes, so the first packet cannot go out in one write. The
  // server finishes only after reading both lengths exactly.
  const std::string first(3 * 1024 * 1024 + 17, 'a');
  const std::string second = "second packet";
  auto server = serve([&](Connection& c) { got.set_value(c.read(first.size() + second.size())); });
  auto s = makeSocket(GetParam(), &rec);
  ASSERT_EQ(s->connect("127.0.0.1", server->port()), 0);
  ASSERT_TRUE(rec.log.waitForLine("connected"));
  EXPECT_EQ(s->send(std::make_shared<Packet>(first.data(), first.size())), 0);
  EXPECT_EQ(s->send(std::make_shared<Packet>(second.data(), second.size())), 0);
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  // Byte equality of the concatenation shows that neither packet was cut short or interleaved with
  // the other.
  EXPECT_TRUE(f.get() == first + second);
  ASSERT_TRUE(rec.log.waitForLine("sent:" + std::to_string(second.size())));
  const auto lines = rec.log.lines();
  ASSERT_GE(lines.size(), 3u);
  // lines[0] is "connected". After it comes one sent event per packet, each with the whole packet
  // size, in send order.
  EXPECT_EQ(lines[1], "sent:" + std::to_string(first.size()));
  EXPECT_EQ(lines[2], "sent:" + std::to_string(second.size()));
  s->close();
}

TEST_P(SocketTest, SecondCloseIsSilent) {
  auto server = serve([](Connection& c) { c.readAll(); });
  auto s = makeSocket(GetParam(), &rec);
  ASSERT_EQ(s->connect("127.0.0.1", server->port()), 0);
  ASSERT_TRUE(rec.log.waitForLine("connected"));
  // A read is left pending so the close has something to abort.
  s->receive(65536);
  EXPECT_EQ(s->close(), 0);
  // The second close also returns 0 and adds no second "disconnected" line.
  EXPECT_EQ(s->close(), 0);
  std::this_thread::sleep_for(100ms);
  // The aborted read reports nothing: a close had begun.
  EXPECT_EQ(rec.log.lines(), (std::vector<std::string>{"connected", "disconnected"}));
}

TEST_P(SocketTest, RefusedConnectionReportsErrorThenDisconnect) {
  nettest::LogCapture log;
  auto s = makeSocket(GetParam(), &rec);
  // Connecting to a closed port still returns 0. The refusal arrives later as exactly two lines:
  // the error, then disconnected.
  ASSERT_EQ(s->connect("127.0.0.1", nettest::closedPort()), 0);
  ASSERT_TRUE(rec.log.waitForLine("disconnected"));
  const auto lines = rec.log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "error:" + std::to_string(boost::asio::error::connection_refused));
  // The plain socket's connect log line is checked only in the Tcp run.
  if (GetParam() == Kind::Tcp) {
    EXPECT_TRUE(log.contains("TCPSocket::connect failure1-"));
  }
}

TEST_P(SocketTest, DetachedReceiverHearsNothingMore) {
  auto server = serve([](Connection& c) { c.write("late bytes"); });
  auto s = makeSocket(GetParam(), &rec);
  ASSERT_EQ(s->connect("127.0.0.1", server->port()), 0);
  ASSERT_TRUE(rec.log.waitForLine("connected"));
  // After detach, neither the pending read nor the server's bytes reach rec. Only the earlier
  // "connected" line remains.
  s->detach();
  s->receive(65536);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rec.log.lines(), (std::vector<std::string>{"connected"}));
}

// The name generator gives the readable case names Tcp and Tls.
INSTANTIATE_TEST_SUITE_P(Kinds, SocketTest, ::testing::Values(Kind::Tcp, Kind::Tls),
                         [](const auto& info) { return info.param == Kind::Tcp ? "Tcp" : "Tls"; });

// Which servers a TLS socket accepts.
struct TrustCase {
  const char* name;
  const char* host;
  // When false, the trusted CA is set to an empty string.
  bool configureCa;
  // Takes precedence over otherName when choosing the server's certificate and key.
  bool strangerCert;
  // The server presents the certificate issued for another name.
  bool otherName;
  // The expected outcome: a connected event, or a refusal followed by disconnect.
  bool accepted;
};

class TlsTrustTest : public ::testing::TestWithParam<TrustCase> {
protected:
  static void SetUpTestSuite() { nettest::startIoService(); }
};

TEST_P(TlsTrustTest, ChainAndNameDecide) {
  const auto& c = GetParam();
  const auto& m = nettest::TlsMaterial::shared();
  nettest::LogCapture log;
  nettest::TrustedCa trust(c.configureCa ? m.caCert : "");
  const std::string cert = c.strangerCert ? m.strangerCert : c.otherName ? m.otherNameCert : m.serverCert;
  const std::string key = c.strangerCert ? m.strangerKey : c.otherName ? m.otherNameKey : m.serverKey;
  LoopbackServer server([](Connection& conn) { conn.write("hello"); }, cert, key);
  Recorder rec;
  auto s = makeSocket(Kind::Tls, &rec);
  ASSERT_EQ(s->connect(c.host, server.port()), 0);
  // Waits for the first event of any kind. In accepted cases it must be "connected".
  ASSERT_TRUE(rec.log.waitFor([](const auto& ls) { return !ls.empty(); }));
  if (c.accepted) {
    EXPECT_EQ(rec.log.lines().front(), "connected");
    s->close();
  } else {
    ASSERT_TRUE(rec.log.waitForLine("disconnected"));
    EXPECT_EQ(rec.log.count("connected"), 0);
    // A refused chain or name must leave both the verifyCertificate refusal and the connect
    // failure in the log.
    EXPECT_TRUE(log.contains("SSLSocket::verifyCertificate refused")) << log.text();
    EXPECT_TRUE(log.contains("TCPSocket::connect failure-")) << log.text();
  }
}

// The first two cases reach the proper certificate by address and by name. Each of the last three
// changes one thing and must be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsTrustTest,
    ::testing::Values(TrustCase{"ConfiguredCaByAddress", "127.0.0.1", true, false, false, true},
                      TrustCase{"ConfiguredCaByName", "localhost", true, false, false, true},
                      TrustCase{"CaNotConfigured", "127.0.0.1", false, false, false, false},
                      TrustCase{"SelfSignedStranger", "127.0.0.1", true, true, false, false},
                      TrustCase{"CertificateForAnotherName", "127.0.0.1", true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
