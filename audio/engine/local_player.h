#pragma once
// The audio engine: plays every song, streamed or local, on our sound library; reports position and
// buffering to the main window by posted messages; runs the play-status thread; applies the equaliser;
// follows the default output device.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "audio/engine/downloader_event.h"
#include "audio/engine/equaliser.h"
#include "audio/engine/local_downloader.h"
#include "audio/engine/play_report_sink.h"
#include "audio/engine/play_status_tracker.h"
#include "audio/soundlib/sound_library.h"
#include "platform/messages.h"
#include "store/play_item.h"
#include "vexil/singleton.h"

class LocalPlayer : public vexil::singleton<LocalPlayer>, public DownloaderEvent {
public:
  static LocalPlayer& instance() { return vexil::singleton<LocalPlayer>::instance(); }
  LocalPlayer();  // on the process-wide sound library
  explicit LocalPlayer(soundlib::SoundLibrary& library);
  ~LocalPlayer() override;

  // Wiring done by the main window (and by tests and the tool).
  void setReportSink(audio::PlayReportSink* sink) { reportSink_ = sink; }
  void setPlayCounter(std::function<void()> addPlayCount) { addPlayCount_ = std::move(addPlayCount); }
  void setMemberNumber(std::function<std::string()> uno) { memberNumber_ = std::move(uno); }
  void setDebug(bool debug) { debug_ = debug; }

  bool InitDevice(platform::WindowHandle mainWindow);
  int open(PlayItem* item, bool load);  // stop, make current, reset, Open
  int Open(bool load);
  int Start();
  int Play();
  void pause();
  int Stop();
  void seek(int seconds);
  bool isPlaying(const PlayItem* item) const;
  void SetVolume(int percent);
  void setBandGain(int step, int band);
  void SetDevice();

  int device() const { return device_; }
  soundlib::Handle stream() const { return stream_; }
  bool paused() const { return paused_; }
  bool ended() const { return ended_; }
  bool local() const { return local_; }
  int totalTime() const { return tracker_.totalTime_; }
  int bufferedPercent() const { return bufferedPercent_; }
  void setResumeOffset(std::int64_t bytes, int startOffsetSec);
  audio::PlayStatusTracker& tracker() { return tracker_; }
  soundlib::Handle effect(int band) const { return effects_[static_cast<size_t>(band)]; }
  audio::LocalDownloader& downloader() { return downloader_; }

  // DownloaderEvent
  int waitingSamples() override { return 0; }
  // The loader gave the song up (a resume that cannot continue): what arrived plays out, then the song
  // ends without a full-play report.
  void onLoadFailed() override;
  void onLoadStarted() override {}
  void onLoadEnded() override {}
  void onProgress(int thousandths) override;
  int writeAudioData(const std::uint8_t* data, std::size_t length) override;
  int writeVideoData(const std::uint8_t*, std::size_t, int result) override { return result; }

private:

  void checkPlayStatus();
  void startStatusThread();
  void stopStatusThread();
  void applyEqualiser();
  bool playWithRetry(const char* op);
  static void endSync(soundlib::Handle, soundlib::Handle channel, std::uint32_t, void* user);
  static void failedEndSync(soundlib::Handle, soundlib::Handle channel, std::uint32_t, void* user);

  // Threads: the main thread opens, starts, pauses, seeks and stops; the status thread reads the
  // position and may change the device; the library's threads call the end callback and the
  // file procedures; the loader thread calls writeAudioData and onProgress.
  soundlib::SoundLibrary& lib_;
  // Song state: written on the main thread (and set by the end callback and the status thread
  // for ended_), read everywhere; atomics, as the design leaves them plain values.
  std::atomic<bool> paused_{false};
  std::atomic<bool> ended_{true};
  std::atomic<int> device_{0};
  std::atomic<soundlib::Handle> stream_{0};
  std::atomic<std::int64_t> lengthBytes_{0};
  std::atomic<int> statusFlag_{0};
  std::atomic<bool> local_{false};
  std::atomic<PlayItem*> item_{nullptr};
  std::atomic<int> bufferedPercent_{0};
  std::atomic<bool> loadFailed_{false};  // the open song's download was given up
  std::int64_t resumeOffset_ = 0;  // main thread
  std::array<soundlib::Handle, audio::kBandCount> effects_{};  // main thread
  audio::PlayStatusTracker tracker_;  // reset on the main thread while no status thread runs; then the status thread's
  audio::LocalDownloader downloader_;  // its own locks; see local_downloader.h
  platform::WindowHandle window_ = 0;  // set by InitDevice under deviceMutex_, read by SetDevice under it

  // The sound library's current device is one value for the whole process: selecting it and
  // using it (SetDevice's sequence, creating a stream on it) happen under this lock, taken on the
  // main thread and on the status thread. Recursive: Open runs SetDevice and then selects.
  std::recursive_mutex deviceMutex_;

  std::thread statusThread_;
  std::mutex statusMutex_;
  std::condition_variable statusCv_;
  std::atomic<bool> statusInterrupt_{false};

  // Wiring: set on the main thread while no song plays (the engine host's start and stop), called
  // on the status thread.
  audio::PlayReportSink* reportSink_ = nullptr;
  std::function<void()> addPlayCount_;
  std::function<std::string()> memberNumber_;
  std::atomic<bool> debug_{false};
};
