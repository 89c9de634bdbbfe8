#pragma once
// The engine host: the one place that builds, starts and stops the whole engine behind a main
// window — the player's Qt window, zemyo-tool's printing window and the tests' recording window
// all go through it, so the wiring exists once.
//
// How a program uses it (all on the main thread, the thread that runs `loop`):
//
//   platform::MessageLoop& loop = ...;            // the player passes its QtMessageLoop
//   MyWindow window;                               // implements core::WindowSide and
//                                                  //   platform::MessageHandler
//   auto hwnd = platform::registerWindow(&window, &loop);
//   core::EngineHost host(CppSQLite3DB::instance(), loop, config);
//   host.start(window, hwnd, &myQueueAdapter);     // or nullptr: the store-only queue
//   host.startMemberSession(...);                 // or, blocking: core().autoLogin() and
//                                                  //   core().sendStartStatistics(...)
//   host.stop([&] { /* tray icon, mini panel */ });  // also done by the destructor
//   platform::unregisterWindow(hwnd);
//
// What the window supplies:
// - Its WindowSide: dialogs, script calls and controls the member and catalogue flows touch.
// - Its handle in the message core (`mainWindow`): the audio engine posts position (0x46F),
//   buffering (0x472), stop (0x470), volume and device messages to it, and the flows post
//   UM_PLAY_ITEM, UM_NOTICE and UM_LYRICS_READY (app/core/window_messages.h). The window's
//   handler relays UM_LYRICS_READY to `core().onLyricsReady` and UM_PLAY_ITEM to
//   `core().playMusicItem`.
// - The message loop of the main thread. The host registers a small window of its own on that
//   loop: work that engine threads hand to the main thread arrives there (see below), so the
//   main window does not have to forward anything.
// - The play queue: a SongQueue adapter over the window's play queue, or nothing for the plain
//   store-backed queue (StoreSongQueue) that headless programs use.
//
// What engine threads hand to the main thread through the host's own window:
// - The day's play count. The play-status thread decides that a play counts; the store is used
//   on the main thread only, so the count is posted and `CppSQLite3DB::addPlayCount` runs here.
//   `EngineHostConfig::onPlayCounted` then tells the window (e.g. to refresh a counter).
// - Usage notices from the answers to play logs (the sender thread): copied, posted, and given
//   to `EngineHostConfig::onUsageNotice` on the main thread (the window shows a toast).
//
// Start order: I/O service and its workers; the play reports' sink (the stream-log sender);
// play counter; member number; usage-notice receivers; the sound output on the default device
// with the saved volume and mute; the window's monitor channel; the member session and
// the main window's flows (ZemyoMusicCore) with their song queue and song engine.
//
// Stop order (quitting): the audio engine stops; the video player stops (WindowSide::stopVideo);
// the network goes down — reports still queued get until `networkQuitBudget` to go out, then
// every blocking request still running is cut off and each report left is logged; lyrics
// fetches end; the I/O service stops; then the window's own teardown (tray icon, mini panel);
// the database closes and the settings are saved (when configured). The window closes its
// channels after that.
// Quitting never waits on the network longer than the budget plus a few milliseconds.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/background_calls.h"
#include "app/core/local_player_engine.h"
#include "app/core/song_queue.h"
#include "app/core/window_side.h"
#include "app/core/zemyo_music_core.h"
#include "audio/soundlib/sound_library.h"
#include "net/api/server_notifier.h"
#include "platform/messages.h"

class CppSQLite3DB;
class LocalPlayer;
class MonitorChannel;
namespace audio {
class AudioVolume;
}

namespace core {

struct EngineHostConfig {
  // The sound library's output, set before its first use: the null or WAV outputs for tests and
  // the tool. Unset: the library's default (the sound server, else ALSA).
  std::optional<soundlib::OutputConfig> output;
  // The player's monitor channel ("zemyo_monitor"), owned by its window, which creates it before
  // the host starts (the monitor program is started right after it) and closes it last. The
  // flows write the member's session and the last action into it. Null in headless programs.
  MonitorChannel* monitorChannel = nullptr;
  // Replaces the stream-log sender as the receiver of the play reports (zemyo-tool play prints
  // them), and the signed-in member as the member number in them.
  audio::PlayReportSink* reportSink = nullptr;
  std::function<std::string()> memberNumber;
  // The "debug" flag file's extra log lines (positions).
  bool debugMode = false;
  // Plays that count go into the store's daily count; off where the store is not in use.
  bool countPlays = true;
  // How long queued reports may still take to go out when quitting.
  std::chrono::milliseconds networkQuitBudget{1500};
  // The player closes the process's database and saves the settings as the last engine steps;
  // programs that own their store object close it themselves.
  bool closeStoreOnStop = false;
  // Main-thread notifications (both optional).
  std::function<void(const net::api::UsageNotice&)> onUsageNotice;
  std::function<void(int playCountToday)> onPlayCounted;
};

class EngineHost : private platform::MessageHandler {
public:
  // Private messages of the host's own window.
  static constexpr std::uint32_t kPlayCounted = 0x0401;
  static constexpr std::uint32_t kUsageNotice = 0x0402;
  static constexpr std::uint32_t kCallEnded = 0x0403;

  EngineHost(CppSQLite3DB& db, platform::MessageLoop& loop, EngineHostConfig config = {});
  ~EngineHost() override;
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  // Builds and starts the engine for the window (start order above). `queue` may be null.
  void start(WindowSide& window, platform::WindowHandle mainWindow, SongQueue* queue = nullptr);
  // Stops everything in the stop order; `windowTeardown` runs after the network is down and
  // before the store closes. Safe to call twice; the destructor calls it.
  void stop(const std::function<void()>& windowTeardown = {});
  bool running() const { return core_ != nullptr; }

  // The start of the member's session: the automatic sign-in, then the start statistics. Their
  // requests run on threads of their own, so the main thread goes on painting and taking input;
  // each answer is applied here on the main thread, the sign-in's before the statistics are
  // made (they are for the user the sign-in left current). `done` runs on the main thread after
  // the statistics' answer — not when stop comes first: stop cuts the requests off and drops
  // what is left.
  void startMemberSession(bool storeNewlyCreated, bool autorun, std::function<void()> done = {});
  bool memberSessionStarting() const { return calls_.busy(); }

  // Valid between start and stop.
  ZemyoMusicCore& core() { return *core_; }
  SongEngine& songEngine() { return *songEngine_; }
  SongQueue& songQueue() { return *queue_; }
  // The process's audio engine, volume and stream-log sender (their singletons, wired here).
  LocalPlayer& player();
  audio::AudioVolume& volume();
  net::api::ServerNotifier& notifier();
  platform::WindowHandle hostWindow() const { return hostWindow_; }

private:
  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void shutDownNetwork();
  void applyPlayCounts();
  void sendStartReport(bool storeNewlyCreated, bool autorun, std::function<void()> done);

  // Everything below is used on the main thread only, except where a field says otherwise.
  CppSQLite3DB& db_;
  platform::MessageLoop& loop_;
  EngineHostConfig config_;
  platform::WindowHandle hostWindow_ = 0;
  WindowSide* window_ = nullptr;
  std::unique_ptr<StoreSongQueue> ownQueue_;
  SongQueue* queue_ = nullptr;
  std::unique_ptr<NotifierReportSink> reports_;
  std::unique_ptr<LocalPlayerEngine> songEngine_;
  std::unique_ptr<ZemyoMusicCore> core_;
  // The member session the play-status thread reads the member number of a report from: set on
  // the main thread while no song plays (start, stop), read on the status thread.
  std::atomic<MemberSession*> session_{nullptr};
  // Plays the status thread counted and the main thread has not written yet.
  std::atomic<int> pendingPlayCounts_{0};
  // Filled by the sender thread, emptied on the main thread; guarded by `noticeMutex_`.
  std::mutex noticeMutex_;
  std::deque<net::api::UsageNotice> notices_;
  // Requests of the main thread's flows that run on threads of their own; their threads only
  // post kCallEnded to the host window (whose handle is set before the first call and cleared
  // only after stop has joined them all).
  BackgroundCalls calls_{[this] { platform::postMessage(hostWindow_, kCallEnded); }};
};

}  // namespace core
