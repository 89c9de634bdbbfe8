#pragma once
// The music-video player: picks the pipeline (a local file, or a stream through the URL source),
// turns the pipeline's notifications into position and progress messages for the main window,
// keeps the set of whole seconds seen, and queues the three play reports of a video (stream
// count on the first sound, the play log once `nLogSecond_` distinct seconds were seen, the
// full-play log at the end when no seek was done).
//
// Threads: the operations come from the window's thread. onSample runs on the chains' threads,
// onStopped on the watch thread or on stop's caller, the loader callbacks on the downloader's
// threads; they touch only the fields under `mutex_` and post messages. The item is the window's
// (not owned) and stays alive while it is current.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "audio/engine/play_report_sink.h"
#include "media/pipeline/media_event.h"
#include "media/pipeline/media_player.h"
#include "platform/messages.h"

struct PlayItem;

namespace soundlib {
class SoundLibrary;
}

namespace media {

class UrlPlayer;
class FilePlayer;

inline constexpr std::uint32_t UM_VIDEO_POSITION = 0x471;  // wParam position ms, lParam duration ms
inline constexpr std::uint32_t UM_VIDEO_PROGRESS = 0x473;  // wParam download percent
inline constexpr std::uint32_t UM_VIDEO_LOAD_ERROR = 0x490;  // wParam loader code
// An open begun with beginOpen has an answer: wParam the attempt, lParam 1 opened / 0 not.
inline constexpr std::uint32_t UM_VIDEO_OPENED = 0x4A0;
inline constexpr int kReportSourceVideo = 0;

class DShowPlayer : public MediaEvent {
public:
  enum Kind { None = 0, File = 1, Stream = 2 };

  // The process's player (the window's); tests make their own.
  static DShowPlayer& instance();

  DShowPlayer();
  ~DShowPlayer() override;
  DShowPlayer(const DShowPlayer&) = delete;
  DShowPlayer& operator=(const DShowPlayer&) = delete;

  // Wiring, before the first open: the sound library the pictures' clock plays on, the window
  // that gets the messages, where the reports go and who the member is.
  void setSoundLibrary(soundlib::SoundLibrary* library) { library_ = library; }
  void setMainWindow(platform::WindowHandle hwnd) { mainWindow_ = hwnd; }
  platform::WindowHandle mainWindow() const { return mainWindow_; }
  void setReportSink(audio::PlayReportSink* sink) { reports_ = sink; }
  void setMemberNumber(std::function<std::string()> uno) { memberNumber_ = std::move(uno); }
  // Where the cache file lives ("" the user's cache folder).
  void setCachePath(std::string path) { cachePath_ = std::move(path); }
  // Where pictures go; may change while a video plays (attaching, detaching the window).
  void setVideoSink(VideoSink* sink);
  // Volume and mute of the sound, applied at once.
  void setVolume(int percent, bool muted);

  // Opens the item's local file, or its stream address (webURI_). False when it does not open.
  // Waits for the stream's head (up to three times 5 s): not for the window's thread.
  bool open(PlayItem* item);
  // The same open on a thread of its own: returns the attempt's number at once, and the window
  // hears UM_VIDEO_OPENED when the attempt has its answer; finishOpen then takes the pipeline
  // on the window's thread. A newer beginOpen, close or the player's end cancels an attempt
  // still waiting (its answer, if one still comes, is Stale).
  std::uint32_t beginOpen(PlayItem* item);
  enum class OpenResult { Stale, Failed, Opened };
  OpenResult finishOpen(std::uint32_t attempt);
  bool opening() const { return opening_ != nullptr; }
  bool close();
  bool start();
  bool stop();
  bool pause();
  bool seek(double seconds);
  // Milliseconds, 0 when nothing is open.
  int duration() const;
  bool isCurrent(const PlayItem* item) const;

  bool opened() const { return opened_; }
  bool paused() const { return paused_; }
  bool ended() const;
  Kind kind() const { return kind_; }
  PlayItem* current() const { return item_; }
  int videoWidth() const { return width_; }
  int videoHeight() const { return height_; }
  double position() const;
  // Pictures handed to the sink by the current pipeline.
  int framesRendered() const;

  // MediaEvent
  void onLoaderEvent(MediaProcessor* player, int code, int value) override;
  void onStartStreaming(MediaProcessor*) override {}
  void onStopped(MediaProcessor* player) override;
  void onLoaderProgress(int percent) override;
  void onSample(MediaProcessor* player, int trackType, const std::uint8_t* data, int length,
                std::uint64_t time) override;

private:
  struct Opening;
  MediaProcessor* processor() const;
  void resetForOpen(PlayItem* item);
  // Cancels and joins the attempt still waiting, if any.
  void cancelOpening();
  void post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) const;
  void takeTracks();
  void sendStreamLogIfDue(const char* logText);
  bool startSentOrSound() const;
  std::string uno() const;

  soundlib::SoundLibrary* library_ = nullptr;
  platform::WindowHandle mainWindow_ = 0;
  audio::PlayReportSink* reports_ = nullptr;
  std::function<std::string()> memberNumber_;
  std::string cachePath_;
  VideoSink* sink_ = nullptr;
  int volume_ = 100;
  bool muted_ = false;

  // Window thread only.
  PlayItem* item_ = nullptr;
  Kind kind_ = None;
  std::unique_ptr<FilePlayer> filePlayer_;
  std::unique_ptr<UrlPlayer> urlPlayer_;
  bool opened_ = false;
  bool paused_ = false;
  // The attempt begun by beginOpen: its pipeline is the worker's until finishOpen takes it.
  std::unique_ptr<Opening> opening_;
  std::uint32_t attempts_ = 0;
  int width_ = 0, height_ = 0;

  // Shared with the pipeline's threads.
  mutable std::mutex mutex_;
  bool ended_ = false;
  double position_ = 0;  // heard (or shown): what the window is told
  double decoded_ = 0;   // the last timing sample decoded: the seconds played and the end
  double lastPosted_ = 0;
  double clock_ = 8000;  // the timing track's time units a second
  double videoClock_ = 90000;
  bool videoOnly_ = false;
  bool startSent_ = false, streamLogSent_ = false, fullPlaySent_ = false;
  bool seekDone_ = false, seekInProgress_ = false;
  std::set<std::int32_t> playTimes_;
};

}  // namespace media
