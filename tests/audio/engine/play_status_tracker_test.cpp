// End detection, heard seconds and report triggers of the play-status rounds, driven by made-up
// positions and times.
#include "audio/engine/play_status_tracker.h"

#include <gtest/gtest.h>

#include <vector>

using audio::PlayStatusTracker;
using namespace std::chrono_literals;

namespace {

struct SongRun {
  PlayStatusTracker tracker;
  PlayItem item;
  std::atomic<bool> ended{false};
  PlayStatusTracker::Clock::time_point now{};
  bool local = false;
  int streamCounts = 0, playLogs = 0, fullPlays = 0;
  audio::RoundResult last;

  SongRun(int duration, bool fullPlay, int logSecond = -1, int totalTime = 0) {
    item.duration_ = duration;
    item.fullPlay_ = fullPlay;
    item.nLogSecond_ = logSecond;
    tracker.totalTime_ = totalTime ? totalTime : duration;
    tracker.resetSong(0);
  }
  // One 150 ms round at the library position `seconds`.
  void round(double seconds) {
    now += 150ms;
    last = tracker.round(&item, local, seconds, ended, now, false);
    streamCounts += last.queueStreamCount;
    playLogs += last.queuePlayLog;
    fullPlays += last.queueFullPlay;
  }
  // Plays from `from` to `to` seconds in 150 ms rounds.
  void play(double from, double to) {
    for (double s = from; s < to && !ended; s += 0.15) round(s);
  }
};

TEST(PlayStatusTrackerTest, StartReportOnTheFirstRoundOnly) {
  SongRun r(200, true);
  r.round(0.0);
  EXPECT_EQ(r.streamCounts, 1);
  r.play(0.15, 3);
  EXPECT_EQ(r.streamCounts, 1);
}

TEST(PlayStatusTrackerTest, CountReportOnceTheLogSecondsWereHeard) {
  SongRun r(200, true, 60);
  r.play(0, 59.0);  // seconds 0..58 heard: 59 distinct seconds
  EXPECT_EQ(r.tracker.playTimes_.size(), 59u);
  EXPECT_EQ(r.playLogs, 0);
  r.play(59.0, 59.2);
  EXPECT_EQ(r.playLogs, 1);
  r.play(59.2, 70);
  EXPECT_EQ(r.playLogs, 1);
}

TEST(PlayStatusTrackerTest, SeekingForwardOrListeningAgainAddsNoSeconds) {
  SongRun r(200, true, 60);
  r.play(0, 30);
  const size_t heard = r.tracker.playTimes_.size();
  r.play(0, 30);  // the same 30 seconds again
  EXPECT_EQ(r.tracker.playTimes_.size(), heard);
  r.tracker.seeked_ = true;
  r.play(120, 125);  // jumped past the minute without listening
  EXPECT_EQ(r.playLogs, 0);
  EXPECT_EQ(r.tracker.playTimes_.size(), heard + 5);
}

TEST(PlayStatusTrackerTest, FullPlayReportOnlyWithoutSeek) {
  for (bool seek : {false, true}) {
    SCOPED_TRACE(seek);
    SongRun r(10, true);
    r.tracker.seeked_ = seek;
    r.play(0, 10);
    r.round(10);
    for (int i = 0; i < 25 && !r.ended; ++i) r.round(10);  // sits at the end for the end timer
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.fullPlays, seek ? 0 : 1);
  }
}

TEST(PlayStatusTrackerTest, AtTheEndForLessThanThreeSecondsIsNotTheEnd) {
  SongRun r(100, true);
  r.play(0, 99.0);
  // 19 rounds at the length, 2.7 s from the first: still playing.
  for (int i = 0; i < 19; ++i) r.round(100);
  EXPECT_FALSE(r.ended);
  // From 3 whole seconds on the song has ended and reports its full length.
  for (int i = 0; i < 2; ++i) r.round(100);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.last.position, 100);
  EXPECT_EQ(r.last.length, 100);
  EXPECT_TRUE(r.tracker.playTimes_.count(100));
}

TEST(PlayStatusTrackerTest, FallingBackToTheStartNearTheEndEndsAtOnce) {
  struct Case {
    double lastPlayed;
    bool ends;
  } cases[] = {{97.2, true}, {99.5, true}, {95.5, false}, {50.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastPlayed);
    SongRun r(100, true);
    r.play(c.lastPlayed - 1, c.lastPlayed);
    r.round(c.lastPlayed);
    r.round(0.0);  // the library is back at the start
    EXPECT_EQ(r.ended.load(), c.ends);
    EXPECT_EQ(r.last.position, c.ends ? 100 : 0);
  }
}

TEST(PlayStatusTrackerTest, PositionWithoutAStreamEndsTheSong) {
  SongRun r(100, true);
  r.play(0, 40);
  r.round(-1);  // the stream was freed when it ended
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.last.position, 100);
}

TEST(PlayStatusTrackerTest, PreviewSendsNothingAndLastsSixtySeconds) {
  SongRun r(240, false, 30, 0);
  r.tracker.totalTime_ = 0;  // no length from the library
  r.play(0, 62);
  for (int i = 0; i < 25 && !r.ended; ++i) r.round(60);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.last.length, 60);
  EXPECT_EQ(r.streamCounts + r.playLogs + r.fullPlays, 0);
  SongRun fiftyNine(240, false, -1, 59);
  fiftyNine.round(1);
  EXPECT_EQ(fiftyNine.tracker.totalTime_, 60);
}

TEST(PlayStatusTrackerTest, LocalFilesSendNoReports) {
  SongRun r(10, true, 5);
  r.local = true;
  r.play(0, 10);
  for (int i = 0; i < 25 && !r.ended; ++i) r.round(10);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.streamCounts + r.playLogs + r.fullPlays, 0);
}

TEST(PlayStatusTrackerTest, StartOffsetIsAddedToTheLibraryPosition) {
  SongRun r(200, true);
  r.tracker.startOffsetSec_ = 30;
  r.round(2.7);
  EXPECT_EQ(r.last.position, 32);
}

}  // namespace
