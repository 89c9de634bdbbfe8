// session: a member's whole road without a window — sign in, add catalogue songs, play one through
// the audio engine — printing every window-side effect, then what the service recorded of the play.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/core/engine_host.h"
#include "app/core/window_messages.h"
#include "audio/engine/main_window_link.h"
#include "net/http_client.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/play_item.h"
#include "store/store_startup.h"
#include "tools/command.h"
#include "tools/printing_window.h"
#include "tools/sink_option.h"

namespace {

using tool::oneLine;
using tool::printLine;

// Relays what the flows post back to the main thread, and prints the engine's position reports.
class SessionWindow : public tool::PrintingWindow {
public:
  // Set only while the host runs and cleared before host.stop(), so messages handled after that
  // are printed but not forwarded.
  core::ZemyoMusicCore* core = nullptr;
  bool ended = false, stopped = false, verbose = false;

  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM w, platform::LPARAM l) override {
    switch (msg) {
      case core::UM_LYRICS_READY:
        // l carries a PlayItem pointer from the posting flow; the window hands it back to the core
        // on the main thread.
        if (core) core->onLyricsReady(reinterpret_cast<PlayItem*>(l));
        printLine("lyrics stored\n");
        break;
      case core::UM_PLAY_ITEM:
        // Forwarded only when w is 1; any other w is ignored.
        if (core && w == 1) core->playMusicItem(reinterpret_cast<PlayItem*>(l));
        break;
      case audio::UM_PLAY_POSITION:
        if (static_cast<platform::LPARAM>(w) == l && l > 0) {
          printLine("position end\n");
          ended = true;
        } else if (verbose && w % 10 == 0) {
          printLine("position %s/%s\n", std::to_string(w), std::to_string(l));
        }
        break;
      case audio::UM_PLAY_STOP:
        printLine("stop request\n");
        stopped = true;
        break;
      default:
        break;
    }
    return 0;
  }
};

constexpr const char* kUsage =
    "session --member ID --password-file FILE [--add SONG_IDS] [--play SECONDS] [--sink null|pulse|wav:PATH]\n"
    "        [--inspect HOST:PORT] [--verbose]\n"
    "    sign in, add catalogue songs, play the first one, show what the service recorded.\n"
    "    SONG_IDS: song ids separated by ';' (e.g. 30000001;30000002). --play 0 plays the song to its\n"
    "    end. --verbose also prints the position every 10 seconds.";

int usage() { return tool::usage("session"); }

// "30000001;30000002": song ids (digits) separated by ';'. False for anything else, so a list the
// tool cannot read is refused instead of adding nothing.
bool readSongIds(const std::string& text) {
  // An empty list is refused; so are empty ids, as in "1;;2" or a trailing ';', and any non-digit.
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    // For "1;22": the first id "1" ends at the ';' at index 1, start moves to 2, then "22" has no
    // ';' after it and the list is accepted.
    const std::string id = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Prints why the session ended early on stderr: the transport's words when no server answered.
void failure(const std::string& what, const std::string& fallback) {
  // The transport's last error is preferred; the fallback is printed only when it is empty, which
  // is when a server did answer.
  const std::string cause = net::lastRequestError();
  std::fprintf(stderr, "zemyo-tool session: %s: %s\n", what.c_str(), cause.empty() ? fallback.c_str() : cause.c_str());
}

int runSession(const tool::Args& args) {
  std::string member, passwordFile, add, sink = "pulse", inspect;
  int playSeconds = -1;
  bool verbose = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    // Every unknown argument, a bare one included, is a usage error.
    if (a == "--member") member = value();
    else if (a == "--password-file") passwordFile = value();
    else if (a == "--add") add = value();
    else if (a == "--play") playSeconds = std::atoi(value().c_str());
    else if (a == "--sink") sink = value();
    else if (a == "--inspect") inspect = value();
    else if (a == "--verbose") verbose = true;
    else return usage();
  }
  if (member.empty() || passwordFile.empty()) return usage();
  // Checked before the password file is read, so a bad --add exits with 2 without touching the
  // file or the network.
  if (!add.empty() && !readSongIds(add)) {
    std::fprintf(stderr, "zemyo-tool session: --add takes song ids separated by ';' (e.g. 30000001;30000002), not '%s'\n",
                 add.c_str());
    return 2;
  }
  std::string password;
  {
    std::ifstream in(passwordFile);
    // Only the first line is read; an empty file fails here, while an empty first line is taken as
    // an empty password.
    if (!in || !std::getline(in, password)) {
      std::fprintf(stderr, "cannot read the password from %s\n", passwordFile.c_str());
      return 1;
    }
  }
  core::EngineHostConfig config;
  soundlib::OutputConfig output;
  if (!tool::parseSinkOption(sink, output)) return usage();
  config.output = output;
  config.onUsageNotice = [](const net::api::UsageNotice& n) { printLine("usage notice \"%s\" \"%s\"\n", n.title, n.detail); };

  tool::initEnvironment();
  auto& g = Global::instance();
  const auto paths = platform::Paths::current();
  CppSQLite3DB db;
  // Opened or rebuilt as the player does at start; each message it would show is printed on one
  // line.
  if (!store::openOrRecover(db, paths.databaseFile, [](const std::string& m) { printLine("message \"%s\"\n", oneLine(m)); }))
    return 1;

  platform::MessageLoop loop;
  SessionWindow window;
  window.verbose = verbose;
  window.hwnd = platform::registerWindow(&window, &loop);
  int rc = 0;
  {
    // Scoped so the host is gone before the service is inspected and the window is unregistered.
    core::EngineHost host(db, loop, config);
    host.start(window, window.hwnd);
    auto& core = host.core();
    window.core = &core;
    if (!core.loginTyped(member, password, g.autoLogin_)) {
      failure("sign-in failed", "the service refused it (its message is above)");
      rc = 1;
    } else {
      // Sent only after sign-in succeeds, with the database's first-launch flag.
      core.sendStartStatistics(db.firstLaunch_ != 0, false);
      // The first song added, or null when none was; without --add nothing is added.
      PlayItem* first = add.empty() ? nullptr : core.addMusicFromWeb(add, false);
      printLine("play list: %s songs\n", std::to_string(db.playList_.size()));
      if (!add.empty() && !first) {
        failure("no song of '" + add + "' was added", "the service listed none of them");
        rc = 1;
      }
      // Playing needs both a song and --play; with --play left at -1 the songs are only added.
      if (first && playSeconds >= 0) {
        if (core.playMusicItem(first)) {
          // --play 0 waits for the song's length plus a minute, e.g. 245 -> 305 seconds; a
          // positive value is the limit in seconds.
          const auto limit = std::chrono::seconds(playSeconds > 0 ? playSeconds : first->duration_ + 60);
          loop.runUntil([&] { return window.ended || window.stopped; }, limit);
          // The last round of the tracker queues the full-play report right after the end.
          loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
        } else {
          failure("the song did not play", "see the message above");
          rc = 1;
        }
        // Stopped whether or not the song reached its end.
        host.songEngine().stop();
      }
      // Waiting for the lyrics and then handling pending messages lets a UM_LYRICS_READY post
      // reach the core while window.core is still set.
      core.waitForLyrics();
      loop.processPending();
      // Reports go out in the background; wait for the sender before reading the service.
      host.notifier().waitUntilSent(std::chrono::seconds(60));
      // Handled again for anything posted while the reports were being sent.
      loop.processPending();
      printLine("daily play count %s (day %s)\n", std::to_string(db.playCount_), std::to_string(db.playCountDay_));
    }
    window.core = nullptr;
    host.stop();
  }
  if (!inspect.empty()) {
    std::string body;
    // Asks the given host's /reports page only after the host has stopped; the status and body are
    // printed as received.
    const int status = httpGet("http://" + inspect + "/reports", body);
    printLine("service reports (%s):\n%s\n", std::to_string(status), body);
  }
  // Unregistered last, after the host that posted to it has stopped.
  platform::unregisterWindow(window.hwnd);
  return rc;
}

tool::Registrar session{"session", kUsage, &runSession};

}  // namespace
