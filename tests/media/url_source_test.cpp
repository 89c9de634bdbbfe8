// Music videos streamed from the reference service's content host through the URL source
// downloader into the pipeline: pictures to a sink, sound to a private PulseAudio null sink, and
// the content host's faults (a dropped connection, a stall, a refused movie-box range).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/containers/mp4_container.h"
#include "media/urlsource/url_player.h"
#include "net/io_service_pool.h"
#include "support/pulse_fixture.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"
#include "test_videos.h"
#include "vexil/log.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class Events : public media::MediaEvent {
public:
  void onLoaderEvent(media::MediaProcessor*, int code, int) override {
    std::lock_guard lock(mutex);
    loaderEvents.push_back(code);
  }
  void onStartStreaming(media::MediaProcessor*) override {}
  void onStopped(media::MediaProcessor*) override {
    std::lock_guard lock(mutex);
    ++stopped;
    cv.notify_all();
  }
  void onLoaderProgress(int percent) override {
    std::lock_guard lock(mutex);
    progress.push_back(percent);
  }
  void onSample(media::MediaProcessor*, int type, const std::uint8_t*, int, std::uint64_t time) override {
    std::lock_guard lock(mutex);
    (type == 1 ? audioTimes : videoTimes).push_back(time);
  }
  bool waitStopped(std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return stopped > 0; });
  }
  std::mutex mutex;
  std::condition_variable cv;
  int stopped = 0;
  std::vector<int> loaderEvents, progress;
  std::vector<std::uint64_t> audioTimes, videoTimes;
};

class Sink : public media::VideoSink {
public:
  void setFormat(int w, int h, int, int) override {
    std::lock_guard lock(mutex);
    width = w, height = h;
  }
  void drawFrame(const std::uint8_t*, int, int, std::uint64_t time90k) override {
    std::lock_guard lock(mutex);
    times.push_back(time90k);
  }
  void clear() override {}
  std::size_t frames() {
    std::lock_guard lock(mutex);
    return times.size();
  }
  std::mutex mutex;
  std::vector<std::uint64_t> times;
  int width = 0, height = 0;
};

struct VideoFacts {
  std::int64_t size = 0;
  int videoSamples = 0, audioSamples = 0;
};

VideoFacts factsOf(const std::string& name) {
  VideoFacts f;
  const std::string path = testsupport::testVideo(name);
  media::MP4Container c;
  if (!c.open(path, "rb") || c.parse() < 0) return f;
  for (int i = 0; i < c.streamInfo().trackCount; ++i)
    (c.trackInfo(i)->type == media::TrackType::Audio ? f.audioSamples : f.videoSamples) =
        static_cast<int>(c.movie().tracks[i].sampleCount);
  struct stat st {};
  ::stat(path.c_str(), &st);
  f.size = st.st_size;
  return f;
}

// Records what reaches the null sink's monitor while a video plays; true when it held sound.
class SinkRecorder {
public:
  explicit SinkRecorder(const testsupport::PulseDaemon& pulse) {
    const std::string cmd = "timeout 20 parec -s '" + pulse.server() +
                            "' --device=first.monitor --format=s16le --rate=44100 --channels=2 --raw";
    thread_ = std::thread([this, cmd] {
      FILE* p = ::popen(cmd.c_str(), "r");
      if (!p) return;
      std::int16_t buf[4096];
      while (!done_) {
        const std::size_t n = std::fread(buf, sizeof buf[0], 4096, p);
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) loudest_ = std::max<int>(loudest_, std::abs(buf[i]));
      }
      ::pclose(p);
    });
  }
  int finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return loudest_;
  }
  ~SinkRecorder() { finish(); }

private:
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int> loudest_{0};
};

class UrlSourceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    svc_ = new testsupport::ServiceFixture;
    logDir_ = new testsupport::TempDir;
    vexil::Log::instance().setPath(logDir_->file("video.log"));
    vexil::Log::instance().setEnabledFlag(&logOn_);
    IoServicePool::instance().initialize();
    IoServicePool::instance().start();
    pulse_ = new testsupport::PulseDaemon;
    // The service makes each video on its first request; made here, no test waits on the encoder.
    for (const char* name : {"mv_h264_aac", "mv_h264_aac_moov_last"})
      testsupport::plainHttp(svc_->contentPort(), "HEAD", std::string("/videos/") + name + ".mp4", {}, {}, 120);
  }
  static void TearDownTestSuite() {
    IoServicePool::instance().stop();
    vexil::Log::instance().setEnabledFlag(nullptr);
    delete pulse_;
    delete logDir_;
    delete svc_;
  }
  void SetUp() override {
    ASSERT_TRUE(svc_->ok()) << svc_->error();
    ASSERT_TRUE(pulse_->ready());
    svc_->reset();
  }
  void TearDown() override {
    if (HasFailure()) std::printf("%s\n", logDir_->read("video.log").c_str());
    logDir_->write("video.log", "");
  }

  std::string cache() const { return cacheDir_.file("zemyomusic.vid"); }
  static std::string videoUrl(const std::string& name, const std::string& query = {}) {
    return svc_->contentUrl("/videos/" + name + ".mp4" + (query.empty() ? "" : "?" + query));
  }
  // The content host's record of requests, as JSON text.
  static std::string contentLog() { return svc_->inspect("/content").body; }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Plays a stream to its end; false when it did not end in time.
  bool playToEnd(media::UrlPlayer& player, const std::string& url, Events& events, Sink& sink,
                 std::chrono::seconds limit = 40s) {
    player.setOwner(&events);
    player.setVideoSink(&sink);
    if (player.open(url) != 0) return false;
    if (player.play() != 0) return false;
    return events.waitStopped(limit);
  }

  soundlib::SoundLibrary& pulseLibrary() {
    if (!library_) {
      library_ = std::make_unique<soundlib::SoundLibrary>(soundlib::OutputConfig::pulse(pulse_->server()));
      library_->init(-1, 44100, 0, 0);
    }
    return *library_;
  }

  static testsupport::ServiceFixture* svc_;
  static testsupport::TempDir* logDir_;
  static testsupport::PulseDaemon* pulse_;
  static std::atomic<bool> logOn_;
  testsupport::TempDir cacheDir_;
  std::unique_ptr<soundlib::SoundLibrary> library_;
};
testsupport::ServiceFixture* UrlSourceTest::svc_ = nullptr;
testsupport::TempDir* UrlSourceTest::logDir_ = nullptr;
testsupport::PulseDaemon* UrlSourceTest::pulse_ = nullptr;
std::atomic<bool> UrlSourceTest::logOn_{true};

void expectWholeVideo(const VideoFacts& facts, Events& events, Sink& sink) {
  std::lock_guard a(events.mutex), b(sink.mutex);
  EXPECT_EQ(static_cast<int>(sink.times.size()), facts.videoSamples) << "every picture drawn";
  EXPECT_TRUE(std::is_sorted(sink.times.begin(), sink.times.end())) << "pictures in presentation order";
  EXPECT_EQ(static_cast<int>(events.audioTimes.size()), facts.audioSamples) << "every sound sample decoded";
  EXPECT_TRUE(std::is_sorted(events.audioTimes.begin(), events.audioTimes.end()));
  EXPECT_TRUE(events.loaderEvents.empty());
}

// The movie box first or last: either way the video plays whole, pictures in order with their
// times, sound on the sink; the second play of the same address comes from the cache.
class WholePlay : public UrlSourceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WholePlay, PlaysEndToEndAndTheSecondPlayReadsTheCache) {
  const std::string name = GetParam();
  const VideoFacts facts = factsOf(name);
  ASSERT_GT(facts.videoSamples, 0);
  const std::string url = videoUrl(name);
  {
    Events events;
    Sink sink;
    SinkRecorder recorder(*pulse_);
    media::UrlPlayer player(pulseLibrary(), cache());
    ASSERT_TRUE(playToEnd(player, url, events, sink));
    EXPECT_GT(recorder.finish(), 1000) << "the sound reached the null sink";
    expectWholeVideo(facts, events, sink);
    EXPECT_EQ(sink.width, 640);
    EXPECT_EQ(sink.height, 360);
    ASSERT_FALSE(events.progress.empty());
    EXPECT_EQ(events.progress.back(), 100);
    ASSERT_NE(player.downloader(), nullptr);
    EXPECT_TRUE(player.downloader()->complete());
    EXPECT_FALSE(player.downloader()->servedFromCache());
  }
  const std::string log = contentLog();
  const bool moovLast = name.find("moov_last") != std::string::npos;
  EXPECT_EQ(count(log, "\"range\":\"bytes="), moovLast ? 1 : 0) << log;
  EXPECT_TRUE(media::UrlSourceDownloader::cacheHolds(cache(), url));
  struct stat st {};
  ASSERT_EQ(::stat(cache().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, facts.size);

  // Again: nothing goes over the network.
  svc_->reset();
  Events events;
  Sink sink;
  media::UrlPlayer player(pulseLibrary(), cache());
  ASSERT_TRUE(playToEnd(player, url, events, sink));
  expectWholeVideo(facts, events, sink);
  EXPECT_TRUE(player.downloader()->servedFromCache());
  EXPECT_EQ(count(contentLog(), "\"target\""), 0) << contentLog();
}

INSTANTIATE_TEST_SUITE_P(MovieBox, WholePlay, ::testing::Values("mv_h264_aac", "mv_h264_aac_moov_last"),
                         [](const auto& info) { return std::string(info.index == 0 ? "First" : "Last"); });

// A connection dropped at half the file, or stalled there for more than five seconds, is resumed
// with a Range request from the first byte not yet cached; the video plays whole.
struct FaultCase {
  const char* name;
  const char* video;
  std::string (*query)(std::int64_t half);
};

class Faults : public UrlSourceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, ResumeWithARangeAndPlayWhole) {
  const FaultCase& c = GetParam();
  const VideoFacts facts = factsOf(c.video);
  const std::int64_t half = facts.size / 2;
  const std::string url = videoUrl(c.video, c.query(half));
  Events events;
  Sink sink;
  media::UrlPlayer player(pulseLibrary(), cache());
  ASSERT_TRUE(playToEnd(player, url, events, sink, 60s));
  expectWholeVideo(facts, events, sink);
  const std::string log = contentLog();
  EXPECT_GE(count(log, "\"range\":\"bytes="), 1) << log;
  EXPECT_TRUE(player.downloader()->complete());
  EXPECT_TRUE(media::UrlSourceDownloader::cacheHolds(cache(), url)) << "a resumed download is whole";
  struct stat st {};
  ASSERT_EQ(::stat(cache().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, facts.size);
}

INSTANTIATE_TEST_SUITE_P(
    Content, Faults,
    ::testing::Values(
        FaultCase{"DropAtHalf", "mv_h264_aac",
                  [](std::int64_t half) { return "drop=" + std::to_string(half) + "&times=1"; }},
        FaultCase{"StallAtHalf", "mv_h264_aac",
                  [](std::int64_t half) { return "stall=6.5&stall_at=" + std::to_string(half) + "&times=1"; }},
        FaultCase{"DropAtHalfMovieBoxLast", "mv_h264_aac_moov_last",
                  [](std::int64_t half) { return "drop=" + std::to_string(half) + "&times=1"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UrlSourceTest, ARefusedMovieBoxRangeFailsTheOpenAtOnceAndLeavesNoCache) {
  // A whole earlier play of another address must not survive as a claim on this one either.
  const std::string url = videoUrl("mv_h264_aac_moov_last", "status=404&ranged=1");
  media::UrlPlayer player(pulseLibrary(), cache());
  const auto t0 = Clock::now();
  EXPECT_EQ(player.open(url), -1);
  EXPECT_LT(Clock::now() - t0, 5s) << "a refusal is not waited out";
  EXPECT_FALSE(media::UrlSourceDownloader::cacheHolds(cache(), url));
  EXPECT_NE(logDir_->read("video.log").find("UrlSourceFilter::initialize downloader_->initialize failed3=253"),
            std::string::npos);
}

TEST_F(UrlSourceTest, NotAnHttpAddressIsRefused) {
  media::UrlPlayer player(pulseLibrary(), cache());
  EXPECT_EQ(player.open("https://127.0.0.1:1/videos/x.mp4"), -1);
  EXPECT_NE(logDir_->read("video.log").find("failed3=255"), std::string::npos);
}

TEST_F(UrlSourceTest, AStoppedDownloadLeavesNoClaimOfAWholeCache) {
  // The download stalls after its first block; the player is stopped there.
  const std::string url = videoUrl("mv_h264_aac", "stall=30&stall_at=65536&times=1");
  {
    Events events;
    Sink sink;
    media::UrlPlayer player(pulseLibrary(), cache());
    player.setOwner(&events);
    player.setVideoSink(&sink);
    ASSERT_EQ(player.open(url), 0);
    ASSERT_EQ(player.play(), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(player.downloader()->complete());
    player.stop();
  }
  EXPECT_FALSE(media::UrlSourceDownloader::cacheHolds(cache(), url));
}

// A seek to 90 % of a file whose movie box is last, before those bytes arrived: the downloader goes
// to the next player, the cache is emptied and a Range request starts at the sync point.
TEST_F(UrlSourceTest, SeekBeyondTheDownloadRestartsItAtTheSyncPoint) {
  const VideoFacts facts = factsOf("mv_h264_aac_moov_last");
  // The stall comes after one read block of the session (which delivers whole 64 KiB blocks).
  const std::string url = videoUrl("mv_h264_aac_moov_last", "stall=30&stall_at=65536&times=1");
  Events first;
  Sink firstSink;
  auto player = std::make_unique<media::UrlPlayer>(pulseLibrary(), cache());
  player->setOwner(&first);
  player->setVideoSink(&firstSink);
  ASSERT_EQ(player->open(url), 0);
  ASSERT_EQ(player->play(), 0);
  for (int i = 0; i < 100 && firstSink.frames() == 0; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_GT(firstSink.frames(), 0u);
  auto downloader = player->downloader();
  ASSERT_LT(downloader->downloaded(), facts.size / 2) << "the stall holds the download";
  const double seconds = player->durationMs() / 1000.0 * 0.9;

  player->handOverDownloader();
  player.reset();  // the old player stops; the handed-over download goes on
  Events events;
  Sink sink;
  media::UrlPlayer next(pulseLibrary(), cache());
  next.setRestart(downloader, seconds);
  ASSERT_TRUE(playToEnd(next, url, events, sink, 30s));
  EXPECT_GT(downloader->downloadStart(), facts.size / 2) << "the download restarted at the sync point";
  EXPECT_FALSE(media::UrlSourceDownloader::cacheHolds(cache(), url)) << "a partial cache is never claimed whole";
  std::lock_guard lock(sink.mutex);
  ASSERT_FALSE(sink.times.empty());
  // Key frames every second: the pictures start at the sync point at or before 90 %.
  EXPECT_GE(sink.times.front(), static_cast<std::uint64_t>(std::floor(seconds) * 90000) - 1);
  EXPECT_LE(sink.times.front(), static_cast<std::uint64_t>(seconds * 90000));
  EXPECT_TRUE(std::is_sorted(sink.times.begin(), sink.times.end()));
  EXPECT_GE(next.startSeconds(), std::floor(seconds) - 0.1);
  const std::string log = contentLog();
  EXPECT_NE(log.find("\"range\":\"bytes=" + std::to_string(downloader->downloadStart()) + "-\""), std::string::npos)
      << log;
}

}  // namespace
