// The pipeline playing the service's generated videos through our sound library's null output,
// which is paced in real time like a sound card.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <thread>

#include "media/containers/mp4_container.h"
#include "media/pipeline/media_player.h"
#include "media/urlsource/url_player.h"
#include "support/temp_dir.h"
#include "test_videos.h"

namespace {

using testsupport::testVideo;
using Clock = std::chrono::steady_clock;

// Records the player's callbacks under one mutex, because they arrive on the player's threads
// while the test thread reads the counts; the condition variable wakes waitStopped.
class Events : public media::MediaEvent {
public:
  void onLoaderEvent(media::MediaProcessor*, int, int) override {}
  void onStartStreaming(media::MediaProcessor*) override {}
  void onStopped(media::MediaProcessor*) override {
    std::lock_guard lock(mutex);
    ++stopped;
    cv.notify_all();
  }
  void onLoaderProgress(int) override {}
  // A type of 1 counts as audio and every other type as video, but only type 2 records a time.
  void onSample(media::MediaProcessor*, int type, const std::uint8_t*, int length, std::uint64_t time) override {
    std::lock_guard lock(mutex);
    if (length <= 0) ++empty;
    (type == 1 ? audio : video) += 1;
    if (type == 2) videoTimes.push_back(time);
  }
  bool waitStopped(std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    // The predicate also covers a stop that arrived before the wait began; the call returns false
    // when the limit passes with no onStopped.
    return cv.wait_for(lock, limit, [&] { return stopped > 0; });
  }
  std::mutex mutex;
  std::condition_variable cv;
  int stopped = 0, audio = 0, video = 0, empty = 0;
  std::vector<std::uint64_t> videoTimes;
};

// Keeps every format call, each picture's 90 kHz time and the wall-clock moment it was drawn, so
// the tests can check the order and the pacing.
class Sink : public media::VideoSink {
public:
  void setFormat(int w, int h, int bits, int angle) override {
    std::lock_guard lock(mutex);
    formats.push_back({w, h, bits, angle});
  }
  void drawFrame(const std::uint8_t* bgrx, int w, int h, std::uint64_t time90k) override {
    std::lock_guard lock(mutex);
    ++frames;
    times.push_back(time90k);
    // Reads byte 1 of the middle pixel; for 640×360 that is index (180·640 + 320)·4 + 1 = 462081.
    lastPixel = bgrx[(static_cast<std::size_t>(h / 2) * w + w / 2) * 4 + 1];
    drawnAt.push_back(Clock::now());
  }
  void clear() override {
    std::lock_guard lock(mutex);
    ++clears;
    // Because this is the count of pictures drawn so far, times[clearedAt] is the first picture
    // drawn after the clear.
    clearedAt = times.size();
  }
  std::mutex mutex;
  std::vector<std::array<int, 4>> formats;
  std::vector<std::uint64_t> times;
  std::vector<Clock::time_point> drawnAt;
  int frames = 0, clears = 0, lastPixel = -1;
  std::size_t clearedAt = 0;  // pictures drawn before the last clear (a stop, a seek's restart)
};

// Returns -1 when the file does not open or parse and 0 when no track has the type; when several
// tracks match, the last one counts.
int countSamples(const std::string& path, media::TrackType type) {
  media::MP4Container c;
  if (!c.open(path, "rb") || c.parse() < 0) return -1;
  int track = -1;
  for (int i = 0; i < c.streamInfo().trackCount; ++i)
    if (c.trackInfo(i)->type == type) track = i;
  return track < 0 ? 0 : static_cast<int>(c.movie().tracks[track].sampleCount);
}

class Pipeline : public ::testing::Test {
protected:
  // Every test gets its own library on the null output, which is paced in real time, and its own
  // event recorder and sink.
  Pipeline() : library_(soundlib::OutputConfig::of(soundlib::OutputKind::Null)) { library_.init(-1, 44100, 0, 0); }
  soundlib::SoundLibrary library_;
  Events events_;
  Sink sink_;
};

TEST_F(Pipeline, PlaysAVideoWithSoundToItsEndInRealTime) {
  const std::string path = testVideo("mv_h264_aac");
  media::FilePlayer player(library_);
  ASSERT_EQ(player.open(path), 0);
  ASSERT_NE(player.audioTrack(), nullptr);
  ASSERT_NE(player.videoTrack(), nullptr);
  player.setOwner(&events_);
  player.setVideoSink(&sink_);
  // t0 is taken before play, so the elapsed time includes start-up.
  const auto t0 = Clock::now();
  ASSERT_EQ(player.play(), 0);
  EXPECT_EQ(player.play(), -1) << "already playing";
  ASSERT_TRUE(events_.waitStopped(std::chrono::seconds(30)));
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_GT(elapsed, 3.0) << "4 s of sound paces the pictures";
  EXPECT_EQ(events_.stopped, 1);
  // Each video sample in the container must reach the sink exactly once, and each audio sample
  // must reach onSample exactly once.
  EXPECT_EQ(sink_.frames, countSamples(path, media::TrackType::Video));
  EXPECT_EQ(events_.audio, countSamples(path, media::TrackType::Audio));
  ASSERT_EQ(sink_.formats.size(), 1u);
  EXPECT_EQ(sink_.formats[0], (std::array<int, 4>{640, 360, 32, 0}));
  EXPECT_TRUE(std::is_sorted(sink_.times.begin(), sink_.times.end())) << "pictures in presentation order";
  // The last picture is drawn near the end of the sound, not all at once at the start.
  const double lastDrawn = std::chrono::duration<double>(sink_.drawnAt.back() - t0).count();
  EXPECT_GT(lastDrawn, 2.5);
  EXPECT_TRUE(player.stopped());
  EXPECT_EQ(player.stop(), -1) << "the end already stopped it";
}

TEST_F(Pipeline, VideoOnlyAndSoundOnlyBuildOnlyTheirChain) {
  {
    media::FilePlayer player(library_);
    ASSERT_EQ(player.open(testVideo("mv_video_only")), 0);
    EXPECT_EQ(player.audioTrack(), nullptr);
    player.setOwner(&events_);
    player.setVideoSink(&sink_);
    ASSERT_EQ(player.play(), 0);
    ASSERT_TRUE(events_.waitStopped(std::chrono::seconds(30)));
    EXPECT_EQ(sink_.frames, 100) << "4 s at 25 frames a second, timed by the wall clock";
    EXPECT_EQ(events_.audio, 0);
  }
  // Both players share events_, so the stop count is reset before the second wait; the audio count
  // stays 0 from the first part, so the later check counts only the sound-only file.
  events_.stopped = 0;
  media::FilePlayer player(library_);
  ASSERT_EQ(player.open(testVideo("mv_audio_only")), 0);
  EXPECT_EQ(player.videoTrack(), nullptr);
  player.setOwner(&events_);
  ASSERT_EQ(player.play(), 0);
  ASSERT_TRUE(events_.waitStopped(std::chrono::seconds(30)));
  EXPECT_GT(events_.audio, 150);
}

TEST_F(Pipeline, AFileThatDoesNotParseDoesNotOpen) {
  testsupport::TempDir dir;
  dir.write("broken.mp4", "\0\0\0\x10" "ftypisom\0\0\0\0garbage");
  media::FilePlayer player(library_);
  // These bytes do not parse as a movie, so open fails, and play then refuses because nothing is
  // loaded.
  EXPECT_EQ(player.open(dir.file("broken.mp4")), -1);
  EXPECT_EQ(player.play(), -1);
  EXPECT_TRUE(player.stopped());
}

TEST_F(Pipeline, PauseSeekAndStop) {
  media::FilePlayer player(library_);
  ASSERT_EQ(player.open(testVideo("mv_h264_aac")), 0);
  player.setOwner(&events_);
  player.setVideoSink(&sink_);
  // Before play, both pause and seek return -1.
  EXPECT_EQ(player.pause(), -1) << "stopped";
  EXPECT_EQ(player.seek(1.0), -1) << "stopped";
  ASSERT_EQ(player.play(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(player.pause(), 0);
  EXPECT_TRUE(player.paused());
  EXPECT_EQ(player.seek(2.5), -1) << "refused while paused";
  // Pictures already due when the pause came may still be drawn; after that nothing moves.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The 500 ms wait lets pictures that were already due settle; the frame count taken here must
  // not change during the next 400 ms.
  int frames = 0;
  {
    std::lock_guard lock(sink_.mutex);
    frames = sink_.frames;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  {
    std::lock_guard lock(sink_.mutex);
    EXPECT_EQ(sink_.frames, frames) << "no pictures while paused";
  }
  EXPECT_EQ(player.pause(), 0) << "pausing twice resumes";
  EXPECT_TRUE(player.paused()) << "... but stays marked paused";
  EXPECT_EQ(player.play(), 0);
  EXPECT_FALSE(player.paused());
  // Playing again, pictures come until the seek's restart clears the sink; the pictures after that
  // clear are the restarted chain's.
  ASSERT_EQ(player.seek(2.5), 0);
  // Polls for up to 100 × 50 ms = 5 s for the first picture drawn after the seek's clear.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(sink_.mutex);
    if (sink_.times.size() > sink_.clearedAt) break;
  }
  {
    std::lock_guard lock(sink_.mutex);
    ASSERT_GT(sink_.times.size(), sink_.clearedAt);
    // Key frames every second: the first picture after the seek is the one at 2 s.
    EXPECT_NEAR(sink_.times[sink_.clearedAt] / 90000.0, 2.04, 0.05);
  }
  // Only the first stop reports onStopped; the second returns -1 and adds no event.
  EXPECT_EQ(player.stop(), 0);
  EXPECT_EQ(events_.stopped, 1);
  EXPECT_EQ(player.stop(), -1);
  EXPECT_EQ(events_.stopped, 1);
  EXPECT_GE(sink_.clears, 1);
}

TEST_F(Pipeline, PushedSamplesPlayAndEndWhenTheDownloadFinishes) {
  // This file has its movie box last; the reader parses it and then hands its samples to a
  // PushSource by hand.
  const std::string path = testVideo("mv_h264_aac_moov_last");
  media::MP4Container reader;
  ASSERT_TRUE(reader.open(path, "rb"));
  ASSERT_GE(reader.parse(), 0);
  auto source = std::make_shared<media::PushSource>();
  const media::TrackInfo *audio = nullptr, *video = nullptr;
  int audioTrack = -1;
  for (int i = 0; i < reader.streamInfo().trackCount; ++i) {
    // audioTrack keeps the index so that the feeder can send each frame to the matching push call.
    if (reader.trackInfo(i)->type == media::TrackType::Audio) audio = reader.trackInfo(audioTrack = i);
    if (reader.trackInfo(i)->type == media::TrackType::Video) video = reader.trackInfo(i);
  }
  // The tracks and the duration are given to the source before openSource.
  source->setTracks(audio, video, reader.mediaInfo().durationMs);
  media::UrlPlayer player(library_);
  ASSERT_EQ(player.openSource(source), 0);
  EXPECT_EQ(player.seek(1.0), -1);
  player.setOwner(&events_);
  player.setVideoSink(&sink_);
  ASSERT_EQ(player.play(), 0);
  // The "download": samples arrive in file order with a back-pressure limit, as the downloader
  // delivers them.
  std::thread feeder([&] {
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
      while (source->audioWaiting() > 300) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      int track = -1;
      std::uint64_t time = 0;
      const int n = reader.readFrame(&track, &time, buffer.data(), static_cast<int>(buffer.size()));
      // A negative result from readFrame ends the file; finish then tells the source that no more
      // samples follow, which lets the player reach its end and stop.
      if (n < 0) break;
      if (track == audioTrack)
        source->onAudioFrame(buffer.data(), n, time);
      else
        source->onVideoFrame(buffer.data(), n, time);
    }
    source->finish();
  });
  // The wait comes before the join, because the feeder only moves on as playback drains its queue.
  const bool ended = events_.waitStopped(std::chrono::seconds(30));
  feeder.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(sink_.frames, countSamples(path, media::TrackType::Video));
}

}  // namespace
