/*
 * Wires the process-wide player, volume and report sender to one main window and tears them down
 * again. start builds the pieces in order and creates the core last, and the core's existence is
 * what running() tests. Engine threads never touch the store or the window: they bump a counter or
 * queue a notice, then post one of three private messages to the host window, whose handler does
 * the work on the main thread. Member-session requests run through calls_, and their answers are
 * chained on that thread.
 */
#include "app/core/engine_host.h"

#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "media/avlib/av_preload.h"
#include "net/blocking_requests.h"
#include "net/io_service_pool.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "vexil/log.h"

namespace core {

EngineHost::EngineHost(CppSQLite3DB& db, platform::MessageLoop& loop, EngineHostConfig config)
    : db_(db), loop_(loop), config_(std::move(config)) {}

EngineHost::~EngineHost() { stop(); }

LocalPlayer& EngineHost::player() { return LocalPlayer::instance(); }
audio::AudioVolume& EngineHost::volume() { return audio::AudioVolume::instance(); }
net::api::ServerNotifier& EngineHost::notifier() { return net::api::ServerNotifier::instance(); }

void EngineHost::start(WindowSide& window, platform::WindowHandle mainWindow, SongQueue* queue) {
  // A second start while running is ignored.
  if (running()) return;
  window_ = &window;
  // Registered first, because the play counter, the notice receiver and the background calls all
  // post to this window.
  hostWindow_ = platform::registerWindow(this, &loop_);
  // The sound library reads its output choice on first use.
  if (config_.output) soundlib::SoundLibrary::configureInstance(*config_.output);

  // 1. The I/O service; requests cut off by an earlier stop in this process work again.
  net::allowBlockingRequests();
  IoServicePool::instance().initialize();
  IoServicePool::instance().start();

  // 2-5. The audio engine's reports, play count, member number and usage notices.
  auto& notifier = this->notifier();
  reports_ = std::make_unique<NotifierReportSink>(notifier);
  LocalPlayer& player = this->player();
  // A configured sink wins over the report sender built above.
  player.setReportSink(config_.reportSink ? config_.reportSink : reports_.get());
  player.setDebug(config_.debugMode);
  const platform::WindowHandle host = hostWindow_;
  if (config_.countPlays) {
    // Runs on the play-status thread: only an atomic add and a post, so several counts may arrive
    // before one message is handled.
    player.setPlayCounter([this, host] {
      pendingPlayCounts_.fetch_add(1);
      platform::postMessage(host, kPlayCounted);
    });
  } else {
    player.setPlayCounter(nullptr);
  }
  if (config_.memberNumber) {
    player.setMemberNumber(config_.memberNumber);
  } else {
    // Read on the status thread through the atomic session_; the number is empty while no session
    // is set.
    player.setMemberNumber([this] {
      MemberSession* session = session_.load();
      return session ? session->values().uno : std::string();
    });
  }
  notifier.setNoticeReceiver(net::api::StreamReport::Music, [this, host](const net::api::UsageNotice& notice) {
    {
      // The sender thread only appends under the lock; the main thread empties the deque.
      std::lock_guard lock(noticeMutex_);
      notices_.push_back(notice);
    }
    platform::postMessage(host, kUsageNotice);
  });

  // 6. The sound output on the default device, with the saved volume and mute.
  auto& g = Global::instance();
  auto& volume = this->volume();
  volume.initDevice(mainWindow);
  volume.setVolume(g.volume_, audio::AudioVolume::Origin::Settings);
  volume.setMute(g.mute_, audio::AudioVolume::Origin::Settings);
  songEngine_ = std::make_unique<LocalPlayerEngine>(player, soundlib::SoundLibrary::instance());

  // 7-9. The member session and the main window's flows.
  if (!queue) {
    // Without an adapter, the host owns a store-backed queue for the window.
    ownQueue_ = std::make_unique<StoreSongQueue>(db_, window);
    queue = ownQueue_.get();
  }
  queue_ = queue;
  core_ = std::make_unique<ZemyoMusicCore>(db_, window, *queue_, *songEngine_);
  core_->setMonitorChannel(config_.monitorChannel);
  // Set last, once the core that owns the session exists.
  session_ = &core_->session();
}

void EngineHost::shutDownNetwork() {
  auto& notifier = this->notifier();
  const auto budget = config_.networkQuitBudget;
  // Waits at most the budget for queued reports, 1500 ms by default.
  if (!notifier.waitUntilSent(budget))
    vexil::log("EngineHost::stop reports still queued after %d ms: cut off", static_cast<int>(budget.count()));
  // Whatever still talks to the network (a report in its retries, a lyrics fetch) ends now.
  net::cancelBlockingRequests();
  notifier.stop();
  notifier.setNoticeReceiver(net::api::StreamReport::Music, nullptr);
  // Lyrics fetches are waited for only after requests are cut off, so this wait stays short.
  if (core_) core_->waitForLyrics();
  if (calls_.busy()) vexil::log("EngineHost::stop the start of the member's session is cut off");
  // Drops the member-session follow-ups and joins their threads; `done` is then never called.
  calls_.cancel();
  IoServicePool::instance().stop();
}

void EngineHost::stop(const std::function<void()>& windowTeardown) {
  if (!running()) return;
  // The audio engine first: its last round may still queue a report, which then gets its budget.
  LocalPlayer& player = this->player();
  // The engine stops before anything it reports to is taken away.
  songEngine_->stop();
  player.Stop();
  if (window_) window_->stopVideo();
  // The window's FFmpeg preload, if it is still loading, ends with the engine.
  media::avlib::finishPreload();
  // Cleared before the core, which owns the session, is reset; the player's callbacks into this
  // host are removed before the network goes down.
  session_ = nullptr;
  player.setReportSink(nullptr);
  player.setPlayCounter(nullptr);
  player.setMemberNumber(nullptr);

  shutDownNetwork();
  // A count the last round posted is written now; the host window's queue is dropped below.
  applyPlayCounts();
  core_.reset();
  // Only after calls_ has joined its threads, because their wake posts to this handle.
  platform::unregisterWindow(hostWindow_);
  hostWindow_ = 0;
  if (windowTeardown) windowTeardown();

  // The store closes only after the window teardown has run.
  if (config_.closeStoreOnStop) {
    db_.close();
    Global::instance().save();
  }
  ownQueue_.reset();
  queue_ = nullptr;
  songEngine_.reset();
  reports_.reset();
  window_ = nullptr;
}

void EngineHost::startMemberSession(bool storeNewlyCreated, bool autorun, std::function<void()> done) {
  if (!running()) return;
  auto asked = core_->autoLoginRequest();
  // No automatic sign-in is asked for, so the start report goes out at once.
  if (!asked) {
    sendStartReport(storeNewlyCreated, autorun, std::move(done));
    return;
  }
  // Shared by the worker, which reads its request, and the follow-up, which gives it back to the
  // core with the answer.
  auto request = std::make_shared<ZemyoMusicCore::AutoLoginRequest>(std::move(*asked));
  calls_.run<net::api::MemberLoginResult>(
      "autoLogin", [request] { return net::api::requestMemberLogin(request->request); },
      [this, request, storeNewlyCreated, autorun, done = std::move(done)](net::api::MemberLoginResult& answer) mutable {
        // Applied before the report is built, so the report is for the member the sign-in left
        // current.
        core_->autoLoginAnswered(*request, answer);
        sendStartReport(storeNewlyCreated, autorun, std::move(done));
      });
}

void EngineHost::sendStartReport(bool storeNewlyCreated, bool autorun, std::function<void()> done) {
  // Built on the main thread from the core; only the posting runs on the worker.
  auto report = std::make_shared<net::api::StartReport>(core_->startReport(storeNewlyCreated, autorun));
  calls_.run<int>(
      "startStatistics", [report] { return net::api::postStartReport(*report); },
      [this, report, done = std::move(done)](int& status) {
        core_->startReportAnswered(*report, status);
        if (done) done();
      });
}

void EngineHost::applyPlayCounts() {
  // Takes every pending count at once: if three counts posted three messages, the first drains 3
  // and the other two find 0 and return.
  int counts = pendingPlayCounts_.exchange(0);
  if (counts == 0) return;
  while (counts-- > 0) db_.addPlayCount();
  // Called once per batch with the store's total.
  if (config_.onPlayCounted) config_.onPlayCounted(db_.playCount_);
}

platform::LRESULT EngineHost::handleMessage(std::uint32_t msg, platform::WPARAM, platform::LPARAM) {
  switch (msg) {
    case kPlayCounted:
      applyPlayCounts();
      return 0;
    case kCallEnded:
      calls_.deliver();
      return 0;
    case kUsageNotice: {
      // Swapped out under the lock so the callbacks run without holding it, and the sender thread
      // is never blocked by them.
      std::deque<net::api::UsageNotice> notices;
      {
        std::lock_guard lock(noticeMutex_);
        notices.swap(notices_);
      }
      for (const auto& notice : notices) {
        if (config_.onUsageNotice) config_.onUsageNotice(notice);
        else vexil::log("EngineHost usage notice %s %s", notice.title.c_str(), notice.detail.c_str());
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace core
