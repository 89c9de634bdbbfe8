// The log upload: the bytes on the wire against the request as it must be, the pieces in their
// order, the answers, and the real service storing exactly the log.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "capture_server.h"
#include "net/net_fixture.h"
#include "net/upload_manager.h"
#include "service/recorder.h"
#include "support/in_process_service.h"

using namespace testsupport;
using monitortest::CaptureServer;

namespace {

// The Content-Type header carries this boundary. Each separator in the expected body is this value
// with two more leading dashes, and the closing one also ends with "--".
const std::string kBoundary = "----WebKitFormBoundarygT1YjtO2xZK2MqAf";

// The sizes of the blocks the session reports sent, in order.
class RecordingUpload : public UploadManager {
public:
  // Each block size is recorded under the lock and then passed on to the base class, so its
  // progress and state keep working. The session thread calls this while the test thread may be
  // reading sent().
  void onSent(int id, std::size_t bytes) override {
    {
      std::lock_guard lock(mutex);
      sizes.push_back(bytes);
    }
    UploadManager::onSent(id, bytes);
  }
  // Returns a copy made under the lock, so it stays consistent while more blocks are being
  // reported.
  std::vector<std::size_t> sent() {
    std::lock_guard lock(mutex);
    return sizes;
  }
  // Polls state() every 10 ms until it is Succeeded or Failed. Returns false once `seconds` have
  // passed, so a stuck upload fails the ASSERT instead of hanging the test.
  bool waitEnd(int seconds = 15) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (state() == Succeeded || state() == Failed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::mutex mutex;
  std::vector<std::size_t> sizes;
};

// Every byte value, and line ends, in a log of `size` bytes.
std::string logBytes(std::size_t size) {
  std::string s(size, '\0');
  // Because 7 is odd, i*7 goes through all 256 byte values in any 256 consecutive positions, so
  // NUL, CR and LF all appear. The i/251 term shifts the pattern after every 251 bytes: i=2 gives
  // 14, and i=251 gives (1757+1)&0xFF = 222.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// The form parts are svc fixed to "WA", then apvn, ovn and the uxslk key as given, then the head
// of the log part with a fixed filename and text/plain type. The log bytes follow its blank line
// directly, and the filename does not depend on the local file's name.
std::string expectedPrefix(const std::string& apvn, const std::string& ovn, const std::string& key) {
  return "------WebKitFormBoundarygT1YjtO2xZK2MqAf\r\nContent-Disposition: form-data; name=\"svc\"\r\n\r\nWA\r\n"
         "------WebKitFormBoundarygT1YjtO2xZK2MqAf\r\nContent-Disposition: form-data; name=\"apvn\"\r\n\r\n" +
         apvn +
         "\r\n------WebKitFormBoundarygT1YjtO2xZK2MqAf\r\nContent-Disposition: form-data; name=\"ovn\"\r\n\r\n" + ovn +
         "\r\n------WebKitFormBoundarygT1YjtO2xZK2MqAf\r\nContent-Disposition: form-data; name=\"uxslk\"\r\n\r\n" + key +
         "\r\n------WebKitFormBoundarygT1YjtO2xZK2MqAf\r\nContent-Disposition: form-data; name=\"log\"; "
         "filename=\"zemyomusic.log\"\r\nContent-Type: text/plain\r\n\r\n";
}
// The closing boundary also ends the log part. The last block the session reports is exactly this
// many bytes.
const std::string kSuffix = "\r\n------WebKitFormBoundarygT1YjtO2xZK2MqAf--\r\n";

// The expected request head, byte for byte. Referer follows the global web host setting, and
// Content-Length counts only the body (prefix, log, dump and suffix), not this head.
std::string expectedHead(const std::string& host, std::size_t contentLength) {
  return "POST /pcplayer/etc/crashLog.json HTTP/1.1\r\n"
         "Accept: text/html, application/xhtml+xml, */*\r\n"
         "Accept-Language: ko-KR\r\n"
         "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko\r\n"
         "Accept-Encoding: gzip, deflate\r\n"
         "Referer: " + Global::instance().webHost_ + "/player/fPlayer\r\n"
         "Host: " + host + "\r\n"
         "Connection: close\r\n"
         "Content-Length: " + std::to_string(contentLength) + "\r\n"
         "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\n\r\n";
}

// Each test starts on a freshly reset shared service. TearDown clears the session provider
// installed by signInForRequests, so a signed-in member never carries over into the next test.
class UploadTest : public ::testing::Test {
protected:
  void SetUp() override { env.reset(); }
  void TearDown() override { flowtest::signOutOfRequests(); }
  InProcessService& env = InProcessService::shared();
  TempDir dir;
};

}  // namespace

// The 10,000-byte log travels as 4096 + 4096 + 1808 bytes. These sit between two earlier blocks,
// the head and the prefix, and one final block for the suffix, six in all.
TEST_F(UploadTest, TheServiceStoresExactlyTheLogSentInPiecesAfterTheHeadAndPrefix) {
  const std::string uno = flowtest::signInForRequests("demo");
  const std::string log = logBytes(10'000);
  dir.write("zemyomusic.log", log);
  RecordingUpload upload;
  // A return of 0 only means the upload started; its outcome arrives on another thread, hence
  // waitEnd.
  ASSERT_EQ(upload.upload(dir.file("zemyomusic.log")), 0);
  ASSERT_TRUE(upload.waitEnd());
  ASSERT_EQ(upload.state(), UploadManager::Succeeded) << upload.answerText();
  EXPECT_EQ(upload.progress(), 100);
  EXPECT_TRUE(net::uploadAnswerLooksRight(upload.answerText())) << upload.answerText();

  service::UploadRecord record;
  // Record 1 is the first upload the recorder holds since the reset in SetUp.
  ASSERT_TRUE(env.service().recorder().upload(1, record));
  EXPECT_EQ(readFile(record.storedPath), log);
  EXPECT_EQ(record.fileName, "zemyomusic.log");
  EXPECT_EQ(record.member, uno) << "the session key made at connection time is valid";

  const auto sizes = upload.sent();
  ASSERT_EQ(sizes.size(), 6u);
  EXPECT_EQ(std::vector<std::size_t>(sizes.begin() + 2, sizes.end() - 1), (std::vector<std::size_t>{4096, 4096, 1808}));
  EXPECT_EQ(sizes.back(), kSuffix.size());
}

// Run once with an empty log and once with 5000 bytes. The file on disk has another name, yet the
// form still names the log part with its fixed filename.
TEST_F(UploadTest, RequestBytesAreTheHeadAndFormAsTheServiceExpects) {
  const std::string answer = R"({"Result":{"RetCode":"0","RetType":""}})";
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer;
  for (std::size_t size : {std::size_t{0}, std::size_t{5000}}) {
    SCOPED_TRACE(size);
    CaptureServer server(env.service().tlsFiles().serverCert, env.service().tlsFiles().serverKey, reply);
    // Points uploads at the capture server, which stores the raw request bytes and sends back
    // `reply`.
    Global::instance().apiHost_ = server.host();
    const std::string log = logBytes(size);
    dir.write("other-name.txt", log);
    RecordingUpload upload;
    // The monitor's form: fixed values, and its dump after the file inside the log part.
    const net::UploadForm form{"1.0.0.1", "6.1", "KEY+/="};
    const std::string dump = "=====DUMP=====\r\n";
    ASSERT_EQ(upload.upload(dir.file("other-name.txt"), form, dump), 0);
    // The dump sits inside the log part: after the file's bytes and before the closing boundary.
    const std::string body = expectedPrefix("1.0.0.1", "6.1", "KEY+/=") + log + dump + kSuffix;
    EXPECT_EQ(server.request(), expectedHead(server.host(), body.size()) + body);
    ASSERT_TRUE(upload.waitEnd());
    EXPECT_EQ(upload.state(), UploadManager::Succeeded);
    if (size == 0) {
      // Nothing of the file: the dump follows the prefix at once.
      EXPECT_EQ(upload.sent().size(), 4u);
    }
  }
}

// closeAfter is handed to the capture server. The third case's 46 is the 40-byte reply head plus 6
// of the 10 body bytes shown, while the head declares 100.
TEST_F(UploadTest, AnswersDecideTheOutcome) {
  nettest::LogCapture log;
  struct Case {
    std::string reply;
    std::size_t closeAfter;
    int state;
    const char* logLine;
  } cases[] = {
      {"HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno", std::string::npos, UploadManager::Failed,
       "UploadManager::onHeaderReceived error[500]"},
      // Without a length the upload is done at the header; the close that follows is no failure.
      {"HTTP/1.1 200 OK\r\n\r\n{\"Result\":{\"RetCode\":\"0\"}}", std::string::npos, UploadManager::Succeeded, ""},
      // The server closes in the middle of its answer.
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"Result\":", 46, UploadManager::Failed, "UploadManager::onIoError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    CaptureServer server(env.service().tlsFiles().serverCert, env.service().tlsFiles().serverKey, c.reply,
                         c.closeAfter);
    Global::instance().apiHost_ = server.host();
    dir.write("zemyomusic.log", "a line\r\n");
    RecordingUpload upload;
    ASSERT_EQ(upload.upload(dir.file("zemyomusic.log")), 0);
    ASSERT_TRUE(upload.waitEnd());
    EXPECT_EQ(upload.state(), c.state);
    // An empty logLine means this case checks no log text.
    if (*c.logLine) {
      EXPECT_TRUE(log.contains(c.logLine)) << log.text();
    }
  }
}

TEST_F(UploadTest, NothingIsSentWithoutAFileAndAnUnreachableServiceFails) {
  RecordingUpload upload;
  // An empty path, a missing file and a folder are each refused with -1, and busy() stays false,
  // so nothing was started.
  EXPECT_EQ(upload.upload(""), -1);
  EXPECT_EQ(upload.upload(dir.file("missing.log")), -1);
  EXPECT_EQ(upload.upload(dir.path()), -1) << "a folder is not a log";
  EXPECT_FALSE(upload.busy());
  // Nobody listens: the failure reaches the caller instead of leaving it waiting.
  Global::instance().apiHost_ = "127.0.0.1:1";
  dir.write("zemyomusic.log", "x");
  upload.upload(dir.file("zemyomusic.log"));
  ASSERT_TRUE(upload.waitEnd());
  EXPECT_EQ(upload.state(), UploadManager::Failed);
  EXPECT_TRUE(upload.sent().empty());
}
