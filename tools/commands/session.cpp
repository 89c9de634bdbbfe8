// session: a member's whole road without a window — sign in, add catalogue songs, play one through
// the audio engine — printing every window-side effect, then what the service recorded of the play.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "app/core/song_queue.h"
#include "app/core/window_messages.h"
#include "app/core/window_side.h"
#include "app/core/zemyo_music_core.h"
#include "settings/global.h"
#include "net/api/server_notifier.h"
#include "net/http_client.h"
#include "net/io_service_pool.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "tools/command.h"
#include "tools/sink_option.h"

#ifdef ZEMYO_HAVE_LOCAL_PLAYER
#include "app/core/local_player_engine.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/engine/main_window_link.h"
#include "audio/soundlib/sound_library.h"
#endif

namespace {

void out(const char* fmt, const std::string& a = {}, const std::string& b = {}) {
  static std::mutex m;
  std::lock_guard lock(m);
  std::printf(fmt, a.c_str(), b.c_str());
  std::fflush(stdout);
}

// Messages are shown on one line each, their line breaks as "\n".
std::string oneLine(std::string text) {
  for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
  return text;
}

// The window of the tool: prints each effect; dialogs take their first answer (the retry button
// is not pressed, confirmations are accepted).
class PrintingWindow : public core::WindowSide, public platform::MessageHandler {
public:
  core::ZemyoMusicCore* core = nullptr;
  platform::WindowHandle hwnd = 0;
  bool ended = false, stopped = false;

  void showMessage(const std::string& text) override { out("message \"%s\"\n", oneLine(text)); }
  bool showMessageWithRetry(const std::string& text, const std::string& button) override {
    out("message \"%s\" [%s] -> not chosen\n", oneLine(text), button);
    return false;
  }
  bool confirm(const std::string& text, const std::string& ok, const std::string&) override {
    out("confirm \"%s\" -> %s\n", oneLine(text), ok);
    return true;
  }
  void post(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
    out("post %s\n", describe(msg, w, l));
    platform::postMessage(hwnd, msg, w, l);
  }
  void send(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
    out("send %s\n", describe(msg, w, l));
  }
  void callScript(const std::string& code, const std::string& data) override {
    out("script fnGoMenu(\"%s\", \"%s\")\n", code, data);
  }
  void setWaitCursor(bool on) override { out("wait-cursor %s\n", on ? "on" : "off"); }
  void showLoginDialog() override { out("sign-in dialog\n"); }
  void closeLoginDialog() override { out("sign-in dialog closed\n"); }
  void focusLoginField(LoginField f) override { out("focus %s\n", f == LoginField::Id ? "id" : "password"); }
  core::DialogEnd showLoginNotice(bool& dontShowToday) override {
    out("sign-in notice -> cancel\n");
    dontShowToday = false;
    return core::DialogEnd::Cancel;
  }
  void setLikeHint(const std::string& text) override { out("like hint \"%s\"\n", text); }
  void showStoppedState() override { out("controls stopped\n"); }
  void showSongStarted(PlayItem* item) override { out("now playing %s %s\n", item->mediaId_, item->title_); }
  void showSongNotification(PlayItem* item) override { out("notification %s - %s\n", item->artist_, item->title_); }
  void showPreviewNotice() override { out("preview notice\n"); }
  void notifyDeskBand(bool playing) override { out("desk band %s\n", playing ? "playing" : "paused"); }
  void stopVideo() override {}

  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM w, platform::LPARAM l) override {
    switch (msg) {
      case core::UM_LYRICS_READY:
        if (core) core->onLyricsReady(reinterpret_cast<PlayItem*>(l));
        out("lyrics stored\n");
        break;
      case core::UM_PLAY_ITEM:
        if (core && w == 1) core->playMusicItem(reinterpret_cast<PlayItem*>(l));
        break;
      case 0x46F:  // position
        if (static_cast<platform::LPARAM>(w) == l && l > 0) {
          out("position end\n");
          ended = true;
        } else if (w % 10 == 0) {
          char text[64];
          std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(w), static_cast<int>(l));
          out("position %s\n", text);
        }
        break;
      case 0x470:
        out("stop request\n");
        stopped = true;
        break;
      default:
        break;
    }
    return 0;
  }

private:
  static std::string describe(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    char text[96];
    std::snprintf(text, sizeof text, "0x%X wParam=%lu lParam=%ld", msg, static_cast<unsigned long>(w),
                  msg == core::UM_PLAY_ITEM || msg == core::UM_LYRICS_READY ? 0L : static_cast<long>(l));
    return text;
  }
};

#ifndef ZEMYO_HAVE_LOCAL_PLAYER
// Without the audio engine in this build the songs are listed, not played.
struct NoEngine : core::SongEngine {
  bool hasOutputDevice() override { return false; }
  int open(PlayItem*, bool) override { return 0; }
  int start() override { return 0; }
  void stop() override {}
};
#endif

int usage() {
  std::fprintf(stderr,
               "usage: zemyo-tool session --member ID --password-file FILE [--add SONG_IDS] [--play SECONDS]\n"
               "                          [--sink null|pulse|wav:PATH] [--inspect HOST:PORT]\n");
  return 2;
}

int runSession(const tool::Args& args) {
  std::string member, passwordFile, add, sink = "pulse", inspect;
  int playSeconds = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (a == "--member") member = value();
    else if (a == "--password-file") passwordFile = value();
    else if (a == "--add") add = value();
    else if (a == "--play") playSeconds = std::atoi(value().c_str());
    else if (a == "--sink") sink = value();
    else if (a == "--inspect") inspect = value();
    else return usage();
  }
  if (member.empty() || passwordFile.empty()) return usage();
  std::string password;
  {
    std::ifstream in(passwordFile);
    if (!in || !std::getline(in, password)) {
      std::fprintf(stderr, "cannot read the password from %s\n", passwordFile.c_str());
      return 1;
    }
  }
  tool::initEnvironment();
  auto& g = Global::instance();
  const auto paths = platform::Paths::current();
  CppSQLite3DB db;
  if (!store::openOrRecover(db, paths.databaseFile, [](const std::string& m) { out("message \"%s\"\n", oneLine(m)); }))
    return 1;

  platform::MessageLoop loop;
  PrintingWindow window;
  window.hwnd = platform::registerWindow(&window, &loop);
  auto& notifier = net::api::ServerNotifier::instance();
  notifier.setNoticeReceiver(net::api::StreamReport::Music, [](const net::api::UsageNotice& n) {
    out("usage notice \"%s\" \"%s\"\n", n.title, n.detail);
  });

#ifdef ZEMYO_HAVE_LOCAL_PLAYER
  soundlib::OutputConfig config;
  if (!tool::parseSinkOption(sink, config)) return usage();
  soundlib::SoundLibrary::configureInstance(config);
  IoServicePool::instance().initialize();
  IoServicePool::instance().start();
  LocalPlayer& player = LocalPlayer::instance();
  core::NotifierReportSink reports(notifier);
  player.setReportSink(&reports);
  player.setPlayCounter([&db] { db.addPlayCount(); });
  auto& volume = audio::AudioVolume::instance();
  volume.initDevice(window.hwnd);
  core::LocalPlayerEngine engine(player, soundlib::SoundLibrary::instance());
#else
  (void)sink;
  NoEngine engine;
  if (playSeconds >= 0) out("this build has no audio engine: songs are not played\n");
#endif
  core::StoreSongQueue queue(db, window);
  int rc = 0;
  {
    core::ZemyoMusicCore core(db, window, queue, engine);
    window.core = &core;
#ifdef ZEMYO_HAVE_LOCAL_PLAYER
    player.setMemberNumber([&core] { return core.session().values().uno; });
#endif
    if (!core.loginTyped(member, password, g.autoLogin_)) {
      rc = 1;
    } else {
      core.sendStartStatistics(db.firstLaunch_ != 0, false);
      PlayItem* first = add.empty() ? nullptr : core.addMusicFromWeb(add, false);
      out("play list: %s songs\n", std::to_string(db.playList_.size()));
      if (first && playSeconds >= 0) {
        if (core.playMusicItem(first)) {
          const auto limit = std::chrono::seconds(playSeconds > 0 ? playSeconds : first->duration_ + 60);
          loop.runUntil([&] { return window.ended || window.stopped; }, limit);
          // The last round of the tracker queues the full-play report right after the end.
          loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
        } else {
          rc = 1;
        }
        engine.stop();
      }
      core.waitForLyrics();
      loop.processPending();
      // Reports go out in the background; wait for the sender before reading the service.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!notifier.idle() && std::chrono::steady_clock::now() < until) loop.runUntil([] { return false; }, std::chrono::milliseconds(50));
      out("daily play count %s (day %s)\n", std::to_string(db.playCount_), std::to_string(db.playCountDay_));
    }
    window.core = nullptr;
  }
  if (!inspect.empty()) {
    std::string body;
    const int status = httpGet("http://" + inspect + "/reports", body);
    out("service reports (%s):\n%s\n", std::to_string(status), body);
  }
  platform::unregisterWindow(window.hwnd);
#ifdef ZEMYO_HAVE_LOCAL_PLAYER
  IoServicePool::instance().stop();
#endif
  return rc;
}

tool::Registrar session{"session",
                        "session --member ID --password-file FILE [--add SONG_IDS] [--play SECONDS] "
                        "[--sink null|pulse|wav:PATH] [--inspect HOST:PORT]  sign in, add, play, show the reports",
                        &runSession};

}  // namespace
