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

  soundlib::SoundLibrary& lib_;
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
  std::int64_t resumeOffset_ = 0;
  std::array<soundlib::Handle, audio::kBandCount> effects_{};
  audio::PlayStatusTracker tracker_;
  audio::LocalDownloader downloader_;
  platform::WindowHandle window_ = 0;

  std::thread statusThread_;
  std::mutex statusMutex_;
  std::condition_variable statusCv_;
  std::atomic<bool> statusInterrupt_{false};

  audio::PlayReportSink* reportSink_ = nullptr;
  std::function<void()> addPlayCount_;
  std::function<std::string()> memberNumber_;
  std::atomic<bool> debug_{false};
};
