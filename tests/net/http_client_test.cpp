// httpPost and httpGet against loopback servers: what goes out, what comes back, the attempts.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <thread>
#include <future>
#include <mutex>
#include <vector>

#include "net/blocking_requests.h"
#include "net/http_client.h"
#include "net/request_head.h"
#include "net/url.h"
#include "tests/net/loopback_server.h"
#include "tests/net/net_fixture.h"

namespace {

using namespace std::chrono_literals;
using nettest::Connection;
using nettest::LoopbackServer;

// Builds a full HTTP/1.1 response whose Content-Length matches the body. `extra` must be whole
// header lines ending in CRLF; they go before "Connection: close". For example, answer(404, "X",
// "page") gives "HTTP/1.1 404 X", then "Content-Length: 4", then the body "page".
std::string answer(int status, const std::string& reason, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

// Reads a whole request with its Content-Length body.
std::string readRequest(Connection& c) {
  // readHead returns "" when the peer closes before the blank line. The search then fails, and the
  // empty head is returned as it is.
  std::string head = c.readHead();
  const auto at = head.find("Content-Length: ");
  if (at == std::string::npos) return head;
  // The 16 skips the text "Content-Length: ", so stoul reads the digits after it and stops at the
  // CR. Only this exact capitalisation is found. A request without the header comes back as its
  // head alone.
  return head + c.read(std::stoul(head.substr(at + 16)));
}

// Puts a known web host into the global settings so the Referer header can be checked, and
// restores the old value in TearDown so later tests are unaffected. `log` captures the application
// log for each test.
class HttpClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    oldWeb_ = Global::instance().webHost_;
    Global::instance().webHost_ = "web.test:8080";
  }
  void TearDown() override { Global::instance().webHost_ = oldWeb_; }

  std::string oldWeb_;
  nettest::LogCapture log;
};

TEST_F(HttpClientTest, PostSendsFormWithServiceHeadersAndReturnsStatusAndBody) {
  // shared() builds the certificates once per process. TrustedCa points the CA file setting at the
  // test CA for this scope, so the loopback server's certificate is accepted.
  const auto& m = nettest::TlsMaterial::shared();
  nettest::TrustedCa trust(m.caCert);
  // Carries the request text from the server's connection thread to the test thread. get() below
  // blocks until the handler has read the request.
  std::promise<std::string> request;
  LoopbackServer server(
      [&](Connection& c) {
        request.set_value(readRequest(c));
        c.write(answer(200, "OK", R"({"resultCode":"0"})"));
      },
      m.serverCert, m.serverKey);
  // Starting with "stale" shows that the response is replaced, not appended to.
  std::string response = "stale";
  // The body is already form-encoded, and the test expects it to be sent byte for byte as the end
  // of the request.
  const std::string body = "svc=WA&apvn=1%2E0&xgnm=1%3B2";
  EXPECT_EQ(httpPost("https://127.0.0.1:" + server.port() + "/pcplayer/x.json", body, response), 200);
  EXPECT_EQ(response, R"({"resultCode":"0"})");
  const std::string sent = request.get_future().get();
  // rfind with position 0 tests for a prefix, so the request line must open the request.
  EXPECT_EQ(sent.rfind("POST /pcplayer/x.json HTTP/1.1\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\nConnection: close\r\n"), std::string::npos) << sent;
  // The Referer value is the web host set in SetUp, followed by /player/fPlayer.
  EXPECT_NE(sent.find("\r\nReferer: web.test:8080/player/fPlayer\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << sent;
  // Comparing the tail checks that nothing is sent after the posted body.
  EXPECT_EQ(sent.substr(sent.size() - body.size()), body);
}

// A server that would speak HTTP/2 (offered by ALPN) still gets HTTP/1.1 requests with
// "Connection: close": the service only speaks HTTP/1.x.
TEST_F(HttpClientTest, RequestsStayOnHttp11WhenTheServerOffersHttp2) {
  const auto& m = nettest::TlsMaterial::shared();
  nettest::TrustedCa trust(m.caCert);
  // Each connection runs on its own server thread, so `requests` is guarded by the mutex.
  // `offered` is filled by the ALPN callback during the handshakes and is read only after both
  // calls have returned.
  std::mutex mutex;
  std::vector<std::string> requests, offered;
  LoopbackServer server(
      [&](Connection& c) {
        std::string r = readRequest(c);
        c.write(answer(200, "OK", "fine"));
        std::lock_guard lock(mutex);
        requests.push_back(std::move(r));
      },
      m.serverCert, m.serverKey);
  // Installs the selection callback on the server's context before any client connects. It records
  // every protocol the client offers and chooses "h2" only if that is offered.
  SSL_CTX_set_alpn_select_cb(
      server.tls()->native_handle(),
      [](SSL*, const unsigned char** out, unsigned char* outLen, const unsigned char* in, unsigned inLen, void* arg) {
        auto& list = *static_cast<std::vector<std::string>*>(arg);
        // The ALPN list is length-prefixed: one length byte, then that many bytes. So i advances
        // by 1 + in[i]; an entry "http/1.1" uses 9 bytes.
        for (unsigned i = 0; i < inLen; i += 1u + in[i]) {
          list.emplace_back(reinterpret_cast<const char*>(in + i + 1), in[i]);
          if (list.back() == "h2") {
            *out = in + i + 1;
            *outLen = in[i];
            return SSL_TLSEXT_ERR_OK;
          }
        }
        // NOACK lets the handshake finish with no protocol chosen, so a client that offers no h2
        // still connects.
        return SSL_TLSEXT_ERR_NOACK;
      },
      &offered);
  const std::string url = "https://127.0.0.1:" + server.port() + "/pcplayer/x.json";
  std::string response;
  EXPECT_EQ(httpPost(url, "a=1", response), 200);
  EXPECT_EQ(httpGet(url, response), 200);
  EXPECT_EQ(response, "fine");
  std::lock_guard lock(mutex);
  // A count of zero means the client never offered h2, so the server had no chance to switch.
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "h2"), 0);
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_NE(r.find(" HTTP/1.1\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\r\nConnection: close\r\n"), std::string::npos) << r;
  }
}

// Quitting cuts off a request in its attempts at once, and later requests fail without
// connecting, until requests are allowed again.
TEST_F(HttpClientTest, CutOffEndsARequestInFlightAtOnceAndRefusesLaterOnes) {
  // `release` keeps the handler blocked until the cut-off checks are done. It is shared so that
  // every handler thread can wait on it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Counts requests the server has fully read. Waiting for the first one means the cut-off hits a
  // request that is waiting for its answer, not one that is still connecting.
  std::atomic<int> heard{0};
  LoopbackServer hanging([&](Connection& c) {
    readRequest(c);
    ++heard;
    released.wait();  // never answers while the test runs
  });
  const std::string url = "http://127.0.0.1:" + hanging.port() + "/pcplayer/x.json";
  // The post blocks until it is answered or cut off, so it runs on its own thread.
  auto inFlight = std::async(std::launch::async, [&] {
    std::string response;
    return httpPost(url, "a=1", response);
  });
  while (heard == 0) std::this_thread::sleep_for(5ms);
  const auto start = std::chrono::steady_clock::now();
  // The request is expected to end within a second with 520, and the refusal is expected to stay
  // in force for the calls below.
  net::cancelBlockingRequests();
  ASSERT_EQ(inFlight.wait_for(2s), std::future_status::ready) << "the request was not cut off";
  EXPECT_EQ(inFlight.get(), 520);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  std::string response;
  // An unchanged accept count shows that the later calls failed without opening a connection.
  const int acceptedBefore = hanging.accepted();
  EXPECT_EQ(httpPost(url, "a=1", response), 520);
  EXPECT_EQ(httpGet(url, response), 520);
  EXPECT_EQ(hanging.accepted(), acceptedBefore) << "a cut-off request still connected";
  // Released before the scope ends so the handler thread can return and the server's destructor
  // can join it.
  release.set_value();

  // Lifts the cut-off. A fresh server then shows that requests go through again.
  net::allowBlockingRequests();
  LoopbackServer answering([&](Connection& c) {
    readRequest(c);
    c.write(answer(200, "OK", "again"));
  });
  EXPECT_EQ(httpPost("http://127.0.0.1:" + answering.port() + "/x", "a=1", response), 200);
  EXPECT_EQ(response, "again");
}

TEST_F(HttpClientTest, PostReturnsOtherStatusesUnchangedAndNeverFollowsRedirects) {
  // Uses a new server for each status, destroyed at the end of its pass. The 302 carries a
  // Location header so that a followed redirect would show up as a second connection.
  for (int status : {302, 404, 503}) {
    LoopbackServer server([&](Connection& c) {
      readRequest(c);
      c.write(answer(status, "X", "page", status == 302 ? "Location: /elsewhere\r\n" : ""));
    });
    std::string response;
    EXPECT_EQ(httpPost("http://127.0.0.1:" + server.port() + "/p", "a=1", response), status);
    EXPECT_EQ(response, "page");
    EXPECT_EQ(server.accepted(), 1) << "one request, no retry and no redirect for " << status;
  }
}

// The handler reads the head and returns without writing, and the connection is then closed, so
// each attempt sees the connection end with no response.
TEST_F(HttpClientTest, PostGivesUpWith520AfterThreeAttemptsAndThePause) {
  // Every connection is closed before an answer: a protocol failure each time.
  LoopbackServer server([](Connection& c) { c.readHead(); });
  const std::string url = "http://127.0.0.1:" + server.port() + "/pcplayer/j.json";
  std::string response = "stale";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(httpPost(url, "a=1", response), 520);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(response, "");
  EXPECT_EQ(server.accepted(), 3);
  // At least one second passes in total. The retry test below shows there is no pause before the
  // second attempt, so the pause falls before the third.
  EXPECT_GE(elapsed, 1s) << "the third attempt comes after the pause";
  const std::string text = log.text();
  // Failed attempts log the URL with an error. The final give-up line also carries the 520 status.
  EXPECT_NE(text.find("URL=[" + url + "], error="), std::string::npos) << text;
  EXPECT_NE(text.find("URL=[" + url + "], responce=520, error="), std::string::npos) << text;
}

TEST_F(HttpClientTest, PostRetriesAtOnceAndLogsTheStatusOfTheRetry) {
  // Counts connections. The first handler returns without answering, so only the second attempt
  // gets a 200.
  std::atomic<int> n{0};
  LoopbackServer server([&](Connection& c) {
    readRequest(c);
    if (n++ == 0) return;  // the first attempt fails
    c.write(answer(200, "OK", "second"));
  });
  const std::string url = "http://127.0.0.1:" + server.port() + "/p";
  std::string response;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(httpPost(url, "a=1", response), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "no pause before the second attempt";
  EXPECT_EQ(response, "second");
  // The log line for the retry carries the status that attempt received.
  EXPECT_TRUE(log.contains("URL=[" + url + "], responce=200")) << log.text();
}

TEST_F(HttpClientTest, UntrustedServerIsRefusedAndTheConfiguredCaAccepted) {
  const auto& m = nettest::TlsMaterial::shared();
  LoopbackServer server(
      [&](Connection& c) {
        readRequest(c);
        c.write(answer(200, "OK", "trusted"));
      },
      m.serverCert, m.serverKey);
  const std::string url = "https://127.0.0.1:" + server.port() + "/p";
  std::string response;
  {
    // An empty CA file leaves the test CA untrusted, so both methods are expected to fail with a
    // certificate error in the log. The inner scope restores the setting before the next
    // TrustedCa.
    nettest::TrustedCa none("");
    EXPECT_EQ(httpPost(url, "a=1", response), 520);
    EXPECT_EQ(httpGet(url, response), 520);
    EXPECT_TRUE(log.contains("certificate")) << log.text();
  }
  nettest::TrustedCa trust(m.caCert);
  EXPECT_EQ(httpPost(url, "a=1", response), 200);
  EXPECT_EQ(response, "trusted");
  EXPECT_EQ(httpGet(url, response), 200);
  EXPECT_EQ(response, "trusted");
}

TEST_F(HttpClientTest, GetFollowsRedirectsAndKeepsOnlyA200Body) {
  // Routes by the request line: /old redirects to /new, /new answers 200, and anything else gets a
  // 404 with a body.
  LoopbackServer server([&](Connection& c) {
    const std::string head = c.readHead();
    if (head.rfind("GET /old ", 0) == 0) {
      c.write(answer(302, "Found", "", "Location: /new\r\n"));
    } else if (head.rfind("GET /new ", 0) == 0) {
      c.write(answer(200, "OK", "picture bytes"));
    } else {
      c.write(answer(404, "Not Found", "error page"));
    }
  });
  std::string response;
  // Unlike httpPost above, httpGet follows the 302 and returns the status and body of /new.
  EXPECT_EQ(httpGet("http://127.0.0.1:" + server.port() + "/old", response), 200);
  EXPECT_EQ(response, "picture bytes");
  EXPECT_EQ(httpGet("http://127.0.0.1:" + server.port() + "/missing", response), 404);
  // The 404 status is returned but its body is dropped, leaving the response empty.
  EXPECT_EQ(response, "");
}

TEST_F(HttpClientTest, GetMakesTwoAttemptsThen520) {
  // The same kind of closing handler as in the POST give-up test. GET is expected to stop after
  // two connections, not three.
  LoopbackServer server([](Connection& c) { c.readHead(); });
  std::string response = "stale";
  EXPECT_EQ(httpGet("http://127.0.0.1:" + server.port() + "/p", response), 520);
  EXPECT_EQ(response, "");
  EXPECT_EQ(server.accepted(), 2);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  testsupport::TempDir dir;
  dir.write("secret.txt", "local file");
  std::string response;
  EXPECT_EQ(httpGet("file://" + dir.file("secret.txt"), response), 520);
  EXPECT_EQ(response, "");
}

// The request heads of the session owners, built by one builder.
TEST(RequestHeadTest, EveryWriterFollowsTheOneTemplate) {
  // This test has no fixture, so it saves and restores the web host itself. EXPECT_EQ does not
  // return on failure, so the restore below always runs.
  const std::string old = Global::instance().webHost_;
  Global::instance().webHost_ = "www.zemyomusic.kr";
  // Header lines shared by every builder. %V is where each builder's version number goes.
  const std::string common =
      "Accept-Language: ko-KR\r\n"
      "User-Agent: Mozilla/5.0 (Windows NT %V; WOW64; Trident/7.0; rv:11.0) like Gecko\r\n"
      "Accept-Encoding: gzip, deflate\r\n"
      "Referer: www.zemyomusic.kr/player/fPlayer\r\n"
      "Host: down.test:8080\r\n";
  auto expand = [&](const std::string& version) {
    std::string s = common;
    // Replaces the first %V. expand("10.0") is used for streamLoader and "6.1" for the other
    // builders.
    s.replace(s.find("%V"), 2, version);
    return s;
  };
  const std::string accept = "Accept: text/html, application/xhtml+xml, */*\r\n";
  // An offset of 0 is expected to give no Range header, while 4096 gives "Range: bytes=4096-".
  EXPECT_EQ(net::RequestHead::streamLoader("/s.mp3?id=1", "down.test", "8080", 0).text(),
            "GET /s.mp3?id=1 HTTP/1.1\r\n" + accept + expand("10.0") + "Connection: close\r\n\r\n");
  EXPECT_EQ(net::RequestHead::streamLoader("/s.mp3", "down.test", "8080", 4096).text(),
            "GET /s.mp3 HTTP/1.1\r\n" + accept + expand("10.0") + "Range: bytes=4096-\r\nConnection: close\r\n\r\n");
  // download and the videoSource call with the trailing true expect a different Accept line from
  // the other builders.
  EXPECT_EQ(net::RequestHead::download("/f.flac", "down.test", "8080").text(),
            "GET /f.flac HTTP/1.1\r\nAccept: text / html, application / xhtml + xml, */*\r\n" + expand("6.1") +
                "Connection: close\r\n\r\n");
  // nullopt gives no Range header. 5000000000 is above the 32-bit range, so the full 64-bit offset
  // must be printed.
  EXPECT_EQ(net::RequestHead::videoSource("/v.mp4", "down.test", "8080", std::nullopt).text(),
            "GET /v.mp4 HTTP/1.1\r\n" + accept + expand("6.1") + "Connection: close\r\n\r\n");
  EXPECT_EQ(net::RequestHead::videoSource("/v.mp4", "down.test", "8080", 5000000000LL).text(),
            "GET /v.mp4 HTTP/1.1\r\n" + accept + expand("6.1") + "Range: bytes=5000000000-\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(net::RequestHead::videoSource("/v.mp4", "down.test", "8080", 7340032, true).text(),
            "GET /v.mp4 HTTP/1.1\r\nAccept: text / html, application / xhtml + xml, */*\r\n" + expand("6.1") +
                "Range: bytes=7340032-\r\nConnection: close\r\n\r\n");
  // The upload's length and type come after "Connection: close", length first.
  EXPECT_EQ(net::RequestHead::crashLogUpload("down.test", "8080", net::kCrashLogBoundary, 321).text(),
            "POST /pcplayer/etc/crashLog.json HTTP/1.1\r\n" + accept + expand("6.1") +
                "Connection: close\r\nContent-Length: 321\r\n"
                "Content-Type: multipart/form-data; boundary=----WebKitFormBoundarygT1YjtO2xZK2MqAf\r\n\r\n");
  Global::instance().webHost_ = old;
}

}  // namespace

namespace {

// Expectations: the port defaults by scheme (80 for http, 443 for https), a missing path becomes
// "/", and a query with no path gets "/" in front of it. IPv6 brackets, fragments and user info
// are dropped. Other schemes, and an empty host, give no value.
TEST(UrlTest, SplitsWhatASessionNeeds) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    const char* port;
    const char* path;
  } cases[] = {
      {"http://down.test/a/b.mp3?id=1&x=2", true, false, "down.test", "80", "/a/b.mp3?id=1&x=2"},
      {"https://api.test:8443/p", true, true, "api.test", "8443", "/p"},
      {"https://img.test", true, true, "img.test", "443", "/"},
      {"http://127.0.0.1:9000?q=1", true, false, "127.0.0.1", "9000", "/?q=1"},
      {"http://[::1]:8080/v.mp4#frag", true, false, "::1", "8080", "/v.mp4"},
      {"http://user@host.test/x", true, false, "host.test", "80", "/x"},
      {"ftp://host/x", false, false, "", "", ""},
      {"http:///nohost", false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    const auto u = net::parseUrl(c.url);
    // ASSERT stops at the first wrong success or failure, since the field checks would mean
    // nothing after it.
    ASSERT_EQ(u.has_value(), c.ok) << c.url;
    if (!u) continue;
    EXPECT_EQ(u->tls, c.tls) << c.url;
    EXPECT_EQ(u->host, c.host) << c.url;
    EXPECT_EQ(u->port, c.port) << c.url;
    EXPECT_EQ(u->pathAndQuery, c.path) << c.url;
  }
}

}  // namespace
