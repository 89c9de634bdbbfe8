// The video player over the pipeline: messages to the main window and the three play reports, for
// a stream from the reference service and for a local file.
#include "media/videoplayer/dshow_player.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/message_recorder.h"
#include "net/io_service_pool.h"
#include "store/play_item.h"
#include "support/pulse_fixture.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"
#include "test_videos.h"

using namespace std::chrono_literals;

namespace {

// Shared fixture: one reference service for the whole suite. Each test gets a fresh player wired
// to a silent sound output, a recording window, a report recorder and a temporary cache directory.
class VideoPlayerTest : public ::testing::Test {
protected:
  // Runs once before any test. The service and the I/O pool are up before the HEAD requests are
  // sent for the two videos that the stream tests play.
  static void SetUpTestSuite() {
    svc_ = new testsupport::ServiceFixture;
    IoServicePool::instance().initialize();
    IoServicePool::instance().start();
    testsupport::plainHttp(svc_->contentPort(), "HEAD", "/videos/mv_h264_aac.mp4", {}, {}, 120);
    testsupport::plainHttp(svc_->contentPort(), "HEAD", "/videos/mv_video_only.mp4", {}, {}, 120);
  }
  // Stops the pool before the service is deleted, once every test has run.
  static void TearDownTestSuite() {
    IoServicePool::instance().stop();
    delete svc_;
  }
  // The Null output kind lets sound be played without a device. The member number 777 set here
  // becomes the third field of every report string checked below.
  VideoPlayerTest() : library_(soundlib::OutputConfig::of(soundlib::OutputKind::Null)) {
    library_.init(-1, 44100, 0, 0);
    player_.setSoundLibrary(&library_);
    player_.setMainWindow(window_.hwnd());
    player_.setReportSink(&reports_);
    player_.setMemberNumber([] { return std::string("777"); });
    player_.setCachePath(cache_.file("zemyomusic.vid"));
  }
  // If the shared service did not come up, each test fails here with the service's own error
  // rather than with a later timeout.
  void SetUp() override { ASSERT_TRUE(svc_->ok()) << svc_->error(); }

  // The ids and log parameter set here reappear in the expected report strings: the song, album
  // and artist ids in the stream count, the log parameter in the play log, and the song id in the
  // full play. logSecond is set below (2, 3) or above (30) the roughly four-second video, and that
  // decides whether a play log is expected.
  static PlayItem streamItem(const std::string& name, int logSecond) {
    PlayItem item;
    item.mediaId_ = "49000001";
    item.songId_ = "30000002";
    item.albumId_ = "20000001";
    item.artistId_ = "10000001";
    item.webURI_ = svc_->contentUrl("/videos/" + name + ".mp4");
    item.fullPlay_ = true;
    item.nLogSecond_ = logSecond;
    item.logParam_ = "param-of-" + name;
    return item;
  }
  // The end is the position message whose position equals the length it carries. The wParam > 0
  // test keeps a 0/0 pair from counting. Called with a zero limit, it asks whether that message is
  // already recorded.
  bool waitEnded(std::chrono::seconds limit) {
    return window_.waitFor(
        [&] {
          for (const auto& m : window_.of(media::UM_VIDEO_POSITION))
            if (m.wParam > 0 && static_cast<std::intptr_t>(m.wParam) == m.lParam) return true;
          return false;
        },
        limit);
  }

  static testsupport::ServiceFixture* svc_;
  testsupport::TempDir cache_;
  testsupport::MessageRecorder window_;
  testsupport::ReportRecorder reports_;
  soundlib::SoundLibrary library_;
  // Declared last, so the library, window and recorder are built before the player and outlive it
  // while it holds pointers to them.
  media::DShowPlayer player_;
};
testsupport::ServiceFixture* VideoPlayerTest::svc_ = nullptr;

TEST_F(VideoPlayerTest, AStreamPlaysToItsEndWithPositionsAndTheThreeReportsInOrder) {
  PlayItem item = streamItem("mv_h264_aac", 2);
  ASSERT_TRUE(player_.open(&item));
  EXPECT_EQ(player_.kind(), media::DShowPlayer::Stream);
  EXPECT_EQ(player_.videoWidth(), 640);
  const int duration = player_.duration();
  // duration() is in milliseconds (about 4000 for this video), while position() is in seconds.
  EXPECT_NEAR(duration, 4000, 100);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(player_.start());
  EXPECT_TRUE(player_.isCurrent(&item));
  // The position told is what is heard: sound plays no faster than real time, however far ahead
  // it is decoded.
  ASSERT_TRUE(window_.waitFor([&] { return player_.position() >= 1.0; }, 20s));
  const double position = player_.position();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  // The reported position may lead the wall clock by no more than 0.2 s of slack.
  EXPECT_LE(position, elapsed.count() + 0.2);
  // The moment the player says it has ended, the window has been told of the end: the length
  // itself was posted as the position (the window ends the video on that, nothing else).
  ASSERT_TRUE(window_.waitFor([&] { return player_.ended(); }, 30s));
  // Delivers messages already posted, so the recorder holds the end message if it was posted
  // before ended() became true.
  window_.pump();
  EXPECT_TRUE(waitEnded(0s)) << "the end was posted before the player said it had ended";
  ASSERT_TRUE(waitEnded(30s));
  const auto positions = window_.of(media::UM_VIDEO_POSITION);
  // More than 20 positions over about four seconds. Each carries the duration as lParam, and the
  // position in wParam never falls.
  ASSERT_GT(positions.size(), 20u);
  for (std::size_t i = 1; i < positions.size(); ++i) {
    EXPECT_GE(positions[i].wParam, positions[i - 1].wParam) << "positions only go forward";
    EXPECT_EQ(positions[i].lParam, duration);
  }
  const auto progress = window_.of(media::UM_VIDEO_PROGRESS);
  ASSERT_FALSE(progress.empty());
  // A stream's progress runs from 0 up to 100; a local file instead opens at 100, as a later test
  // shows.
  EXPECT_EQ(progress.front().wParam, 0u) << "a stream starts at 0 %";
  EXPECT_EQ(progress.back().wParam, 100u);
  // Reports are read under the recorder's mutex. The expected order is stream count (3:), then
  // play log (2:), then full play (1:).
  std::lock_guard lock(reports_.mutex);
  ASSERT_EQ(reports_.reports.size(), 3u);
  EXPECT_EQ(reports_.reports[0], "3:0:777:30000002:20000001:10000001:");
  EXPECT_EQ(reports_.reports[1], "2:0:777:param-of-mv_h264_aac");
  EXPECT_EQ(reports_.reports[2], "1:0:777:30000002");
}

TEST_F(VideoPlayerTest, ASeekBackSendsThePlayLogOnceAndNoFullPlay) {
  PlayItem item = streamItem("mv_h264_aac", 3);
  ASSERT_TRUE(player_.open(&item));
  // The seek issued before start must still return true.
  EXPECT_TRUE(player_.seek(2.0)) << "before the first sample a stream seek does nothing";
  ASSERT_TRUE(player_.start());
  // After 2.2 s the position is pulled back to 0.5 s and the video plays on to its end. The
  // expected reports hold a single play log and no full play.
  ASSERT_TRUE(window_.waitFor([&] { return player_.position() >= 2.2; }, 20s));
  ASSERT_TRUE(player_.seek(0.5));
  EXPECT_EQ(player_.kind(), media::DShowPlayer::Stream);
  ASSERT_TRUE(waitEnded(30s));
  std::lock_guard lock(reports_.mutex);
  ASSERT_EQ(reports_.reports.size(), 2u) << "stream count and play log; a seek rules the full play out";
  EXPECT_EQ(reports_.reports[0].substr(0, 2), "3:");
  EXPECT_EQ(reports_.reports[1], "2:0:777:param-of-mv_h264_aac");
}

TEST_F(VideoPlayerTest, AVideoWithoutSoundReportsPositionsFromItsPictures) {
  PlayItem item = streamItem("mv_video_only", 2);
  ASSERT_TRUE(player_.open(&item));
  ASSERT_TRUE(player_.start());
  ASSERT_TRUE(waitEnded(30s));
  // More than 20 positions arrive even though there is no sound track to time them.
  EXPECT_GT(window_.of(media::UM_VIDEO_POSITION).size(), 20u) << "about ten positions a second";
  // No sound: no stream count and no seconds (they go with the sound); the end still counts.
  window_.waitFor(
      [&] {
        std::lock_guard lock(reports_.mutex);
        return !reports_.reports.empty();
      },
      5s);
  // The wait above only shows that the first report arrived; this pause gives any later report
  // time to appear before the count is checked.
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(reports_.mutex);
  ASSERT_EQ(reports_.reports.size(), 1u);
  EXPECT_EQ(reports_.reports[0], "1:0:777:30000002");
}

TEST_F(VideoPlayerTest, ALocalFileOpensAtFullProgressAndAStopIsNoFullPlay) {
  PlayItem item;
  item.fileURI_ = testsupport::testVideo("mv_h264_aac");
  item.fullPlay_ = true;
  item.nLogSecond_ = 30;
  ASSERT_TRUE(player_.open(&item));
  EXPECT_EQ(player_.kind(), media::DShowPlayer::File);
  // Pumped before checking, so the progress posted during open is recorded.
  window_.pump();
  ASSERT_TRUE(window_.has(media::UM_VIDEO_PROGRESS));
  EXPECT_EQ(window_.of(media::UM_VIDEO_PROGRESS).front().wParam, 100u);
  ASSERT_TRUE(player_.start());
  ASSERT_TRUE(window_.waitFor([&] { return player_.position() >= 1.0; }, 20s));
  // Paused and stopped after about 1 s, before the end and far short of the 30-second log mark, so
  // only the stream count is expected.
  EXPECT_TRUE(player_.pause());
  EXPECT_TRUE(player_.paused());
  EXPECT_TRUE(player_.stop());
  std::lock_guard lock(reports_.mutex);
  ASSERT_EQ(reports_.reports.size(), 1u) << "only the stream count";
  EXPECT_EQ(reports_.reports[0].substr(0, 2), "3:");
}

// Sound that cannot play (no sound server at all, or the server gone while the video plays) costs
// the sound only: the pictures go on by the wall clock, the video ends at its length and counts
// as a full play.
TEST_F(VideoPlayerTest, AVideoWhoseSoundCannotPlayStillEndsAndCountsAsAFullPlay) {
  struct Case {
    const char* what;
    bool serverGoesMidPlay;
  };
  // Both cases run in one test, each with its own library, window, recorder and player;
  // SCOPED_TRACE names the case in any failure.
  for (const Case& c : {Case{"no sound server", false}, Case{"the sound server goes while it plays", true}}) {
    SCOPED_TRACE(c.what);
    auto pulse = std::make_unique<testsupport::PulseDaemon>(std::vector<std::string>{"out"});
    ASSERT_TRUE(pulse->ready());
    // In the first case the library points at a socket path in the temp directory that nothing
    // serves. In the second it points at the live daemon, which is killed during play.
    const std::string server = c.serverGoesMidPlay ? pulse->server() : "unix:" + cache_.file("no-server");
    soundlib::SoundLibrary library(soundlib::OutputConfig::pulse(server));
    testsupport::MessageRecorder window;
    testsupport::ReportRecorder reports;
    media::DShowPlayer player;
    player.setSoundLibrary(&library);
    player.setMainWindow(window.hwnd());
    player.setReportSink(&reports);
    player.setMemberNumber([] { return std::string("777"); });
    player.setCachePath(cache_.file("zemyomusic.vid"));
    PlayItem item = streamItem("mv_h264_aac", 2);
    ASSERT_TRUE(player.open(&item));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.start());
    if (c.serverGoesMidPlay) {
      // At least ten frames must be shown before the server goes, so the loss happens while the
      // video plays.
      ASSERT_TRUE(window.waitFor([&] { return player.framesRendered() >= 10; }, 10s));
      pulse.reset();
    }
    const bool ended = window.waitFor(
        [&] {
          for (const auto& m : window.of(media::UM_VIDEO_POSITION))
            if (m.wParam > 0 && static_cast<std::intptr_t>(m.wParam) == m.lParam) return true;
          return false;
        },
        20s);
    ASSERT_TRUE(ended) << "the end is reported";
    // At least 3 s of wall clock and over 50 frames shown: the pictures kept their timing instead
    // of rushing to the end.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s) << "the pictures keep their time";
    EXPECT_GT(player.framesRendered(), 50);
    // This wait's result is not asserted; the count check that follows gives the failure if fewer
    // than three reports came.
    window.waitFor(
        [&] {
          std::lock_guard lock(reports.mutex);
          return reports.reports.size() >= 3;
        },
        5s);
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.reports.size(), 3u);
    EXPECT_EQ(reports.reports[2], "1:0:777:30000002") << "a full play";
  }
}

TEST_F(VideoPlayerTest, AStreamThatDoesNotLoadFailsTheOpen) {
  // The service serves no such video, so open must fail and leave the player with no kind.
  PlayItem item = streamItem("no_such_video", 2);
  EXPECT_FALSE(player_.open(&item));
  EXPECT_FALSE(player_.opened());
  EXPECT_EQ(player_.kind(), media::DShowPlayer::None);
  // start after a failed open returns false.
  EXPECT_FALSE(player_.start());
}

}  // namespace
