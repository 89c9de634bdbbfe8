#pragma once
// The music-video pipeline of one video: a source, an audio chain (decode, volume, the audio
// renderer on our sound library) and a video chain (decode to BGRX, wait for the picture's time on
// the clock, hand it to the video sink), each on its own streaming thread, and an event-watch
// thread that reports the end. The clock is the audio renderer's position; a video without sound
// (or whose sound cannot be played) is timed by the wall clock.
//
// Threads and ownership: the operations (open, play, pause, stop, seek, setters) come from one
// owner thread. The video sink is called only under sinkMutex_, so after setVideoSink the old sink
// is no longer in use and may go. The chains own their decoders and buffers; state_ fields are guarded by mutex_;
// the owner's MediaEvent is called from the chains (onSample), the watch thread (onStopped) and
// stop's caller.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/pipeline/audio_renderer.h"
#include "media/pipeline/media_event.h"
#include "media/pipeline/sample_source.h"

namespace media {

class MediaProcessor {
public:
  explicit MediaProcessor(soundlib::SoundLibrary& library);
  virtual ~MediaProcessor();
  MediaProcessor(const MediaProcessor&) = delete;
  MediaProcessor& operator=(const MediaProcessor&) = delete;

  // Takes a loaded source and checks that a decoder exists for each of its tracks: 0, or -1.
  int openSource(std::shared_ptr<SampleSource> source);
  // Stopped: starts streaming (0). Playing: -1. Paused: resumes (0).
  int play();
  // -1 when stopped. Pauses, or resumes when already paused; either way the player stays marked
  // paused until play().
  int pause();
  // -1 when already stopped. Ends streaming, then tells the owner onStopped.
  int stop();
  int kind() const { return 2; }
  void setOwner(MediaEvent* owner);
  void setVideoSink(VideoSink* sink);
  // The volume applied to the PCM, 0..100, and the mute switch.
  void setVolume(int percent, bool muted);

  const TrackInfo* audioTrack() const { return source_ ? source_->audioTrack() : nullptr; }
  const TrackInfo* videoTrack() const { return source_ ? source_->videoTrack() : nullptr; }
  std::int32_t durationMs() const { return source_ ? source_->durationMs() : 0; }
  bool stopped() const { return stopped_; }
  bool paused() const { return paused_; }
  // Pictures handed to the sink since open.
  int framesRendered() const { return framesRendered_; }
  // Seconds of the file heard when the audio chain last reported a sound to the owner (negative
  // before the sound started): the sound decoded runs up to two seconds ahead of it.
  double presentedSeconds() const { return presented_; }

  virtual int open(const std::string& where) = 0;
  virtual int seek(double seconds) = 0;

protected:
  // What a stream source learns, passed to the owner (from the downloader's threads).
  void notifyLoaderEvent(int code, int value);
  void notifyLoaderProgress(int percent);
  // Called by stop() before the chains end: a stream player stops its download here.
  virtual void onStopping() {}
  void startChains();
  void stopChains();
  std::shared_ptr<SampleSource> source_;
  std::atomic<bool> stopped_{true};
  std::atomic<bool> paused_{false};

private:
  void audioChain(std::stop_token stop);
  void videoChain(std::stop_token stop);
  void watch(std::stop_token stop);
  // Seconds of the file now presented; negative while the clock has not started.
  double clockNow();
  // Waits until the clock reaches `seconds` (or stop). False when stopped.
  bool waitUntil(double seconds, std::stop_token stop);
  void chainEnded(bool audio);
  void joinWatch();

  soundlib::SoundLibrary& library_;
  AudioRenderer renderer_;
  std::mutex sinkMutex_;  // held while the sink is called; taken before mutex_
  std::mutex mutex_;
  std::condition_variable changed_;
  MediaEvent* owner_ = nullptr;
  VideoSink* sink_ = nullptr;
  bool audioDone_ = true, videoDone_ = true;
  // The wall clock of a video without sound: the steady time at which the file's time 0 was.
  bool wallStarted_ = false;
  std::chrono::steady_clock::time_point wallZero_;
  std::chrono::steady_clock::time_point pausedAt_;
  std::atomic<int> volume_{100};
  std::atomic<bool> muted_{false};
  std::atomic<int> framesRendered_{0};
  std::atomic<double> presented_{-1};
  std::jthread audio_, video_, watch_;
};

// A local MP4 file.
class FilePlayer : public MediaProcessor {
public:
  using MediaProcessor::MediaProcessor;
  ~FilePlayer() override;
  // 0, or -1 when the file does not parse, has no track, or a track has no decoder.
  int open(const std::string& path) override;
  // Refused (-1) when stopped or paused. Restarts both chains from the sync point at or before
  // `seconds`.
  int seek(double seconds) override;
};

}  // namespace media
