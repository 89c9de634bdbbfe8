// The stream loader when a resume cannot continue, against a loopback server that answers as written.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "audio/audio_files.h"
#include "audio/engine/local_downloader.h"
#include "audio/engine/local_player.h"
#include "engine/message_recorder.h"
#include "engine/scripted_server.h"
#include "net/io_service_pool.h"
#include "settings/global.h"
#include "support/temp_dir.h"
#include "vexil/log.h"

using namespace std::chrono_literals;
using audio::LocalDownloader;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedServer;

namespace {

// Each byte depends on its offset, so any shift or repeat in what the owner receives shows up as a
// mismatch. The (i >> 8) * 7 term keeps blocks of 256 from repeating: without it, offset 256 would
// give 131·256 & 0xFF = 0 like offset 0, but with it it gives 7.
std::string patternBody(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + (i >> 8) * 7) & 0xFF);
  return s;
}

// Takes everything the loader pushes and counts the failure notices.
struct Collector : DownloaderEvent {
  // Both writeAudioData and taken lock this, so the test thread can copy bytes while the loader
  // appends to them.
  std::mutex m;
  std::string bytes;
  // Atomic because the waitFor predicates read it from the test thread.
  std::atomic<int> failures{0};
  int waitingSamples() override { return 0; }
  void onLoadFailed() override { ++failures; }
  void onLoadStarted() override {}
  void onLoadEnded() override {}
  void onProgress(int) override {}
  int writeAudioData(const std::uint8_t* d, std::size_t n) override {
    std::lock_guard l(m);
    bytes.append(reinterpret_cast<const char*>(d), n);
    // Every byte offered is reported as taken.
    return static_cast<int>(n);
  }
  int writeVideoData(const std::uint8_t*, std::size_t, int r) override { return r; }
  std::string taken() {
    std::lock_guard l(m);
    return bytes;
  }
};

class LoaderResumeTest : public ::testing::Test {
protected:
  // The log goes to a temporary file, enabled through logOn_, so tests can count its lines. The IO
  // pool is started once for the whole suite.
  static void SetUpTestSuite() {
    logDir_ = new testsupport::TempDir;
    vexil::Log::instance().setPath(logDir_->file("loader.log"));
    vexil::Log::instance().setEnabledFlag(&logOn_);
    IoServicePool::instance().initialize();
    IoServicePool::instance().start();
  }
  // The enable flag is cleared before the directory holding the log file is deleted.
  static void TearDownTestSuite() {
    IoServicePool::instance().stop();
    vexil::Log::instance().setEnabledFlag(nullptr);
    delete logDir_;
  }
  // The log is printed only for a failing test, then emptied so the next test's count() sees only
  // its own lines.
  void TearDown() override {
    if (HasFailure()) std::printf("%s\n", log().c_str());
    logDir_->write("loader.log", "");
  }
  static std::string log() { return logDir_->read("loader.log"); }
  // The search resumes one character after each hit, so overlapping matches count: "aa" appears
  // twice in "aaa".
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Polls every 5 ms and checks the predicate before the deadline, so a condition that turns true
  // just in time still counts.
  template <typename Pred>
  static bool waitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  static testsupport::TempDir* logDir_;
  static std::atomic<bool> logOn_;
};
testsupport::TempDir* LoaderResumeTest::logDir_ = nullptr;
std::atomic<bool> LoaderResumeTest::logOn_{true};

// kFirstPart is where the first answer stops. It is also the offset that the Range header checked
// below must carry.
constexpr std::size_t kSong = 200000;
constexpr std::size_t kFirstPart = 80000;

// The first answer announces the whole song and ends early with a normal close; the resume asks for
// "bytes=80000-" and gets the answer of the case.
struct ResumeCase {
  const char* name;
  ScriptedAnswer resume;
};

class ResumeThatCannotContinue : public LoaderResumeTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeThatCannotContinue, EndsTheTransferOnceWithWhatArrived) {
  const std::string body = patternBody(kSong);
  // The server's first answer is the song head with its body cut at kFirstPart. The second is the
  // case's resume answer.
  ScriptedServer server({{ScriptedServer::okHead(kSong), body, kFirstPart}, GetParam().resume});
  Collector owner;
  LocalDownloader loader(owner);
  ASSERT_EQ(loader.initialize(server.url()), 0);
  ASSERT_EQ(loader.hasContent(), 1);
  loader.setConsumerReady(true);
  ASSERT_TRUE(waitFor([&] { return owner.failures > 0; }, 5000ms)) << "the loader never gave up";
  EXPECT_TRUE(loader.failed());
  // Everything of the first answer reached the owner, nothing of the refused one.
  EXPECT_EQ(owner.taken(), body.substr(0, kFirstPart));
  // One resume, no loop of reconnects; the owner heard of the failure once.
  std::this_thread::sleep_for(300ms);
  // The wait above gives a loop of reconnects time to show up here as extra requests.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find("Range: bytes=80000-\r\n"), std::string::npos) << requests[1];
  EXPECT_EQ(owner.failures, 1);
  // The stream's read procedure ends instead of waiting for bytes that never come.
  char sink[16];
  // With the sent count reset and the consumer no longer ready, read hands back the stored bytes
  // until it returns 0. The expected size shows that these are exactly the 80000 bytes of the
  // first answer.
  loader.resetSentCount();
  loader.setConsumerReady(false);
  std::string again;
  for (std::uint32_t n; (n = loader.read(sink, sizeof sink)) > 0;) again.append(sink, n);
  EXPECT_EQ(again.size(), kFirstPart);
  loader.stop();
}

// None of these answers continues bytes 80000..199999 of a 200000-byte song. They are a refusal, a
// missing file, an empty part, the song again from byte 0, a part of a 300000-byte file (299999 −
// 80000 + 1 = 220000, the length of its body), and a whole answer of 150000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Loader, ResumeThatCannotContinue,
    ::testing::Values(
        ResumeCase{"RangeNotSatisfiable", {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */200000\r\n"
                                           "Content-Length: 0\r\nConnection: close", ""}},
        ResumeCase{"NotFound", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close", ""}},
        ResumeCase{"PartialWithEmptyBody", {ScriptedServer::partialHead(80000, 80000, kSong, 0), ""}},
        ResumeCase{"PartialFromTheStart",
                   {ScriptedServer::partialHead(0, kSong - 1, kSong, kSong), patternBody(kSong)}},
        ResumeCase{"PartialOfAnotherLength",
                   {ScriptedServer::partialHead(80000, 299999, 300000, 220000), patternBody(300000).substr(80000)}},
        ResumeCase{"WholeAnswerOfAnotherLength", {ScriptedServer::okHead(150000), patternBody(150000)}}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST_F(LoaderResumeTest, AServerThatKeepsDroppingIsGivenUpAfterBoundedPausedResumes) {
  const std::string body = patternBody(kSong);
  ScriptedAnswer drop;
  // Every resume is met by a closed connection, so no request after the first ever brings a byte.
  drop.closeAtOnce = true;
  ScriptedServer server({{ScriptedServer::okHead(kSong), body, kFirstPart}, drop});
  Collector owner;
  LocalDownloader loader(owner);
  ASSERT_EQ(loader.initialize(server.url()), 0);
  ASSERT_EQ(loader.hasContent(), 1);
  loader.setConsumerReady(true);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] { return owner.failures > 0; }, 20000ms));
  const auto took = std::chrono::steady_clock::now() - start;
  // Stopped before the log is read, so no line can be added while it is counted.
  loader.stop();
  // Bounded, and paced: not hundreds of connections in a tight loop.
  EXPECT_EQ(count(log(), ") reconnection"), LocalDownloader::kMaxResumesWithoutProgress) << log();
  EXPECT_GE(took, 1s);
  EXPECT_EQ(owner.taken(), body.substr(0, kFirstPart));
}

TEST_F(LoaderResumeTest, BytesPastTheAnnouncedLengthCloseTheConnectionOnceWithOneLine) {
  // Announces 100,000 bytes and sends 600,000: the surplus arrives over several reads.
  const std::string body = patternBody(600000);
  ScriptedServer server({{ScriptedServer::okHead(100000), body}});
  Collector owner;
  LocalDownloader loader(owner);
  ASSERT_EQ(loader.initialize(server.url()), 0);
  ASSERT_EQ(loader.hasContent(), 1);
  loader.setConsumerReady(true);
  ASSERT_TRUE(waitFor([&] { return owner.taken().size() >= 100000; }, 5000ms));
  // This gives the surplus reads time to arrive, so a repeated log line would be caught.
  std::this_thread::sleep_for(200ms);
  loader.stop();
  EXPECT_EQ(owner.taken(), body.substr(0, 100000));
  // The log text is matched as written, spelling included. One line is expected even though the
  // surplus spans several reads.
  EXPECT_EQ(count(log(), "bytes beyond contentLenght_=100000"), 1) << log();
  EXPECT_EQ(owner.failures, 0);
  // The surplus ends the transfer without a failure notice and without a resume request.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(LoaderResumeTest, AFirstAnswerWithoutLengthFailsAtOnce) {
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nConnection: close", patternBody(1000)}});
  Collector owner;
  LocalDownloader loader(owner);
  ASSERT_EQ(loader.initialize(server.url()), 0);
  const auto start = std::chrono::steady_clock::now();
  // Without a length, the answer is refused at once rather than after a timeout; the 2 s limit
  // checks this.
  EXPECT_EQ(loader.hasContent(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Through the engine: a streamed song whose resume is refused plays what arrived and ends as a song
// does, so the queue moves on; no full-play report goes out for it.
TEST_F(LoaderResumeTest, TheEngineEndsASongWhoseResumeIsRefusedWithoutAFullPlayReport) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::makeTone(dir.file("song.mp3"), 8.0, 440.0, "-b:a 128k"));
  const std::string song = testsupport::readFile(dir.file("song.mp3"));
  // The first answer carries half of the MP3, and the resume is refused with 416.
  ScriptedServer server({{ScriptedServer::okHead(song.size()), song, song.size() / 2},
                         {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close", ""}});
  Global::instance().eqMode_ = 0;
  testsupport::MessageRecorder window;
  testsupport::ReportRecorder reports;
  {
    soundlib::SoundLibrary lib(soundlib::OutputConfig::wav(dir.file("out.wav")));
    LocalPlayer player(lib);
    player.setReportSink(&reports);
    ASSERT_TRUE(player.InitDevice(window.hwnd()));
    PlayItem item;
    item.webURI_ = server.url("/song.mp3");
    item.mediaId_ = "77";
    // Marking the item for a full play is what would make a wrong full-play report possible.
    item.fullPlay_ = true;
    item.duration_ = 8;
    ASSERT_EQ(player.open(&item, true), 1);
    ASSERT_EQ(player.Start(), 1);
    // The song counts as ended at a position message whose two values are equal and positive. This
    // is the same shape the local-file test waits for at its song's end (3 and 3).
    auto endReported = [&] {
      for (const auto& m : window.of(audio::UM_PLAY_POSITION))
        if (static_cast<platform::LPARAM>(m.wParam) == m.lParam && m.lParam > 0) return true;
      return false;
    };
    ASSERT_TRUE(window.waitFor(endReported, 20s)) << "the song never ended";
    EXPECT_TRUE(player.ended());
    window.waitFor([] { return false; }, 400ms);  // a status round that would queue the report
    player.Stop();
  }
  // Roughly the first half was heard.
  const auto pcm = testsupport::readFloatWav(dir.file("out.wav"));
  // pcm holds interleaved stereo, so half its size is the frame count. Between 3 and 6 seconds at
  // 44100 Hz brackets the roughly 4 seconds that half of an 8-second song holds.
  EXPECT_GT(pcm.size() / 2, 44100u * 3);
  EXPECT_LT(pcm.size() / 2, 44100u * 6);
  std::lock_guard l(reports.mutex);
  // A report starting with "1:" is taken as a full-play report; none may be queued for this song.
  for (const auto& r : reports.reports) EXPECT_NE(r.substr(0, 2), "1:") << r;
}

}  // namespace
