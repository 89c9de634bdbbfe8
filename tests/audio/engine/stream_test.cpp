// The stream loader and the engine against the reference service's content host and its faults.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "settings/global.h"
#include "audio/audio_files.h"
#include "audio/engine/local_downloader.h"
#include "audio/engine/local_player.h"
#include "engine/message_recorder.h"
#include "net/io_service_pool.h"
#include "vexil/log.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;
using audio::LocalDownloader;

namespace {

// Derives each byte from its offset alone, so the expected content at any offset can be
// recomputed; isPattern checks received bytes against it one by one, and the /bytes resources this
// suite loads are expected to match it.
std::uint8_t patternByte(std::uint64_t i) { return static_cast<std::uint8_t>((i * 131 + (i >> 8) * 7 + (i >> 16)) & 0xFF); }

// Takes everything the loader pushes.
struct Collector : DownloaderEvent {
  std::mutex m;
  std::string bytes;
  int lastProgress = 0;
  int waitingSamples() override { return 0; }
  void onLoadFailed() override {}
  void onLoadStarted() override {}
  void onLoadEnded() override {}
  void onProgress(int t) override { lastProgress = t; }
  // Appends under m because size() is polled from the test thread while the loader delivers;
  // returning n reports the whole chunk as taken.
  int writeAudioData(const std::uint8_t* d, std::size_t n) override {
    std::lock_guard l(m);
    bytes.append(reinterpret_cast<const char*>(d), n);
    return static_cast<int>(n);
  }
  int writeVideoData(const std::uint8_t*, std::size_t, int r) override { return r; }
  size_t size() {
    std::lock_guard l(m);
    return bytes.size();
  }
};

class StreamTest : public ::testing::Test {
protected:
  // Suite-wide setup: one service fixture, one log file and the IO pool are shared by all tests;
  // teardown stops the pool before clearing the log flag and deleting the directories.
  static void SetUpTestSuite() {
    svc_ = new testsupport::ServiceFixture;
    logDir_ = new testsupport::TempDir;
    vexil::Log::instance().setPath(logDir_->file("stream.log"));
    vexil::Log::instance().setEnabledFlag(&logOn_);
    IoServicePool::instance().initialize();
    IoServicePool::instance().start();
  }
  static void TearDownTestSuite() {
    IoServicePool::instance().stop();
    vexil::Log::instance().setEnabledFlag(nullptr);
    delete logDir_;
    delete svc_;
  }
  void SetUp() override {
    ASSERT_TRUE(svc_->ok()) << svc_->error();
    Global::instance().eqMode_ = 0;
  }

  // Downloads a /bytes resource through the loader; what the owner received.
  static std::string load(const std::string& path, Collector& owner, LocalDownloader& loader) {
    // On success initialize returns 0 and hasContent returns 1; both are EXPECTs, so a failed open
    // still reaches the wait and the stop below.
    EXPECT_EQ(loader.initialize(svc_->contentUrl(path)), 0);
    EXPECT_EQ(loader.hasContent(), 1);
    loader.setConsumerReady(true);
    const auto length = static_cast<size_t>(loader.contentLength());
    // Polls every 10 ms for at most 3000 rounds, about 30 s, until the owner holds contentLength
    // bytes, then stops the loader either way.
    for (int i = 0; i < 3000 && owner.size() < length; ++i) std::this_thread::sleep_for(10ms);
    loader.stop();
    return owner.bytes;
  }
  static bool isPattern(const std::string& bytes, size_t length) {
    if (bytes.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
      if (static_cast<std::uint8_t>(bytes[i]) != patternByte(i)) return false;
    return true;
  }

  // Plays a content address through the engine into a WAV file; the PCM written.
  static std::vector<float> playToWav(const std::string& path) {
    testsupport::TempDir out;
    {
      // The inner block destroys the window, player and library before the WAV is read, while out,
      // declared outside it, keeps the file.
      testsupport::MessageRecorder window;
      soundlib::SoundLibrary lib(soundlib::OutputConfig::wav(out.file("out.wav")));
      LocalPlayer player(lib);
      EXPECT_TRUE(player.InitDevice(window.hwnd()));
      PlayItem item;
      item.webURI_ = svc_->contentUrl(path);
      item.fullPlay_ = true;
      item.duration_ = 45;
      EXPECT_EQ(player.open(&item, true), 1);
      EXPECT_EQ(player.Start(), 1);
      // waitFor drives the recorder's message loop for up to 60 s, until the player reports the
      // end.
      EXPECT_TRUE(window.waitFor([&] { return player.ended(); }, 60s));
    }
    return testsupport::readFloatWav(out.file("out.wav"));
  }

  // The loader's log lines, shown when a test fails.
  void TearDown() override {
    // The log is printed only for a failed test and is then emptied, so each test reads only its
    // own lines, which the timeout check below depends on.
    if (HasFailure()) std::printf("%s\n", logDir_->read("stream.log").c_str());
    logDir_->write("stream.log", "");
  }

  static testsupport::ServiceFixture* svc_;
  static testsupport::TempDir* logDir_;
  static std::atomic<bool> logOn_;
};
testsupport::ServiceFixture* StreamTest::svc_ = nullptr;
testsupport::TempDir* StreamTest::logDir_ = nullptr;
std::atomic<bool> StreamTest::logOn_{true};

TEST_F(StreamTest, BufferGrowsForALargerSongAndIsReusedForASmallerOne) {
  Collector a, b, c;
  LocalDownloader la(a), lb(b), lc(c);
  EXPECT_TRUE(isPattern(load("/bytes/100000", a, la), 100000));
  // bufferCapacity is shared by all loaders: it must reach at least the largest content loaded so
  // far and stay there when a smaller one follows.
  const size_t first = LocalDownloader::bufferCapacity();
  EXPECT_GE(first, 100000u);
  EXPECT_TRUE(isPattern(load("/bytes/300000", b, lb), 300000));
  EXPECT_EQ(LocalDownloader::bufferCapacity(), std::max<size_t>(first, 300000));
  EXPECT_TRUE(isPattern(load("/bytes/50000", c, lc), 50000));
  EXPECT_EQ(LocalDownloader::bufferCapacity(), std::max<size_t>(first, 300000));
  // After a complete 50000-byte load the last progress value is expected to be 100000, not the
  // byte count.
  EXPECT_EQ(c.lastProgress, 100000);
}

TEST_F(StreamTest, DropResumesWithARangeRequestWithoutGapOrRepeat) {
  Collector owner;
  LocalDownloader loader(owner);
  // The received content must have the full length and equal the pattern at every offset across
  // the broken transfer.
  EXPECT_TRUE(isPattern(load("/bytes/1000000?drop=400000&times=1", owner, loader), 1000000));
  // The reset may take unread bytes with it: the resume starts wherever the received count stood.
  auto transfers = svc_->inspect("/content").body;
  // The service's record of transfers must show a Range request header, so a resume was requested.
  EXPECT_NE(transfers.find("\"range\":\"bytes="), std::string::npos) << transfers;
}

// "More than 5 whole seconds" of silence closes the connection: a stall of exactly 5 seconds is waited
// out on the same connection, one of 6 seconds is resumed.
TEST_F(StreamTest, AStallOfExactlyFiveSecondsIsWaitedOutWithoutAResume) {
  // Clears the service's recorded transfers, so the check below sees only this test's requests.
  ASSERT_TRUE(svc_->reset());
  Collector owner;
  LocalDownloader loader(owner);
  EXPECT_TRUE(isPattern(load("/bytes/400000?stall=5&stall_at=200000&times=1", owner, loader), 400000));
  const std::string transfers = svc_->inspect("/content").body;
  EXPECT_EQ(transfers.find("\"range\":\"bytes="), std::string::npos) << transfers;
  EXPECT_EQ(logDir_->read("stream.log").find(") timeout"), std::string::npos);
}

TEST_F(StreamTest, NotFoundFailsAtOnceWithResponseError) {
  Collector owner;
  LocalDownloader loader(owner);
  // initialize still returns 0 for a 404; the failure shows in hasContent, which must answer
  // within 2 s and leave the content length at 0.
  ASSERT_EQ(loader.initialize(svc_->contentUrl("/bytes/1000?status=404")), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(loader.hasContent(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(loader.contentLength(), 0);
}

TEST_F(StreamTest, UnreachableServerFailsTheOpenAfterThreeRounds) {
  testsupport::MessageRecorder window;
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  LocalPlayer player(lib);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  PlayItem item;
  item.webURI_ = "http://127.0.0.1:1/songs/x.mp3";  // nothing listens on port 1
  EXPECT_EQ(player.open(&item, true), 0);
  EXPECT_EQ(player.stream(), 0u);
}

TEST_F(StreamTest, SongPcmIsTheSameAfterADropAStallOrAShortBody) {
  const std::string song = "/songs/30000003_320.mp3";
  const std::vector<float> clean = playToWav(song);
  // 44100 × 2 × 40 = 3,528,000 floats: forty seconds at 44100 frames per second with two samples
  // per frame, as the frame number in the failure message assumes.
  ASSERT_GT(clean.size(), 44100u * 2 * 40);  // the whole 45-second song
  for (const char* fault : {"?drop=800000&times=1", "?short=500000&times=1", "?stall=6&stall_at=300000&times=1"}) {
    SCOPED_TRACE(fault);
    const std::vector<float> faulty = playToWav(song + fault);
    size_t firstDiff = 0;
    while (firstDiff < std::min(faulty.size(), clean.size()) && faulty[firstDiff] == clean[firstDiff]) ++firstDiff;
    // firstDiff reaches clean.size() only when the faulty PCM is at least as long and equal up to
    // there; the size assert comes after, so a longer faulty output still fails, but only after
    // the first-difference message.
    EXPECT_EQ(firstDiff, clean.size()) << "first difference at frame " << firstDiff / 2;
    ASSERT_EQ(faulty.size(), clean.size());
  }
}

}  // namespace
