// play: one song through the audio engine, printing every message it posts to the main window and
// every play report it queues.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/engine_host.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/engine/main_window_link.h"
#include "audio/engine/play_report_sink.h"
#include "platform/messages.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "tools/command.h"
#include "tools/printing_window.h"
#include "tools/sink_option.h"

namespace {

// Printed when no output device exists; the next one when the song fails to open.
constexpr const char* kNoDevice = "사용할 수 있는 사운드 출력장치가 없어 재생할 수 없습니다.";
constexpr const char* kReceiveFailed = "곡 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";

// Each queued report becomes one flushed line carrying its report number and the field names it is
// sent with.
struct PrintingReports : audio::PlayReportSink {
  void queueStreamCount(int source, const std::string& uno, const std::string& media, const std::string& album,
                        const std::string& artist, const std::string& flag) override {
    std::printf("report 3 stream-count source=%d unm=%s xgnm=%s axnm=%s xxnm=%s stmf=%s\n", source, uno.c_str(),
                media.c_str(), album.c_str(), artist.c_str(), flag.c_str());
    std::fflush(stdout);
  }
  void queuePlayLog(int source, const std::string& uno, const std::string& param) override {
    std::printf("report 2 play-log source=%d unm=%s LOG_PARAM=%s\n", source, uno.c_str(), param.c_str());
    std::fflush(stdout);
  }
  void queueFullPlay(int source, const std::string& uno, const std::string& media) override {
    std::printf("report 1 full-play source=%d unm=%s xgnm=%s\n", source, uno.c_str(), media.c_str());
    std::fflush(stdout);
  }
};

// Position and buffering lines come many times a second: only with --verbose.
struct PlayWindow : tool::PrintingWindow {
  bool ended = false, stopped = false, verbose = false;
  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM w, platform::LPARAM l) override {
    switch (msg) {
      case audio::UM_PLAY_POSITION:
        if (verbose) std::printf("position %d/%d\n", static_cast<int>(w), static_cast<int>(l));
        // w equal to l means the position has reached the length, e.g. 245/245; a zero length
        // never counts as the end, and ended is what runPlay waits for.
        if (static_cast<platform::LPARAM>(w) == l && l > 0) {
          std::printf("end\n");
          ended = true;
        }
        break;
      case audio::UM_PLAY_BUFFERING:
        // l carries thousandths of a percent: 45678 prints as 45.678%.
        if (verbose) std::printf("buffering %d.%03d%%\n", static_cast<int>(l / 1000), static_cast<int>(l % 1000));
        break;
      case audio::UM_PLAY_STOP:
        std::printf("stop\n");
        // stopped also ends runPlay's wait, but ended stays false, so the exit code is 1.
        stopped = true;
        break;
      case audio::UM_VOLUME_CHANGED:
        std::printf("volume-changed %d\n", static_cast<int>(w));
        break;
      case audio::UM_DEVICE_STATE:
        std::printf("device-state\n");
        break;
      default:
        // Any other message is printed raw: its number in hex and both parameters.
        std::printf("message 0x%X %lu %ld\n", msg, static_cast<unsigned long>(w), static_cast<long>(l));
    }
    std::fflush(stdout);
    return 0;
  }
};

// "/songs/30000002_320.mp3" -> "30000002": the service's song id, when the address has one.
std::string mediaIdOf(const std::string& url) {
  // Takes the text after the last '/', or all of it when there is none, then cuts at the first
  // '_', '.' or '?'; a name with none of these is returned whole.
  size_t slash = url.rfind('/');
  std::string name = url.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t end = name.find_first_of("_.?");
  return name.substr(0, end);
}

int usage() { return tool::usage("play"); }

int runPlay(const tool::Args& args) {
  if (args.empty()) return usage();
  std::string target, sink = "pulse", member = "0";
  int eq = -1, seekTo = -1, logSecond = 60;
  bool verbose = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and skips it; an option at the very end gets
    // an empty value, so a trailing --eq sets 0.
    auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (a == "--sink") sink = value();
    else if (a == "--eq") eq = std::atoi(value().c_str());
    else if (a == "--seek") seekTo = std::atoi(value().c_str());
    else if (a == "--log-second") logSecond = std::atoi(value().c_str());
    else if (a == "--member") member = value();
    else if (a == "--verbose") verbose = true;
    else if (!a.empty() && a[0] == '-') return usage();
    else target = a;
  }
  if (target.empty()) return usage();
  soundlib::OutputConfig output;
  // Unreadable sink text is a usage error, found before the environment is set up.
  if (!tool::parseSinkOption(sink, output)) return usage();
  tool::initEnvironment();
  Global& g = Global::instance();
  // -1 means no --eq was given, so the saved mode is kept.
  if (eq >= 0) g.eqMode_ = eq;
  // The saved volume, unless it is nothing at all (a muted or zero volume would play silence).
  if (g.volume_ <= 0) g.volume_ = 100;
  // Mute is cleared for this run regardless of the saved setting.
  g.mute_ = false;

  PrintingReports reports;
  core::EngineHostConfig config;
  config.output = output;
  config.reportSink = &reports;
  // Captures the member number by value, so the engine can call it at any time while the host
  // runs.
  config.memberNumber = [member] { return member; };
  config.countPlays = false;  // no store here

  platform::MessageLoop loop;
  PlayWindow window;
  window.verbose = verbose;
  window.hwnd = platform::registerWindow(&window, &loop);
  // Never opened here; countPlays is false so the host does not count plays into it.
  CppSQLite3DB noStore;
  core::EngineHost host(noStore, loop, config);
  host.start(window, window.hwnd);
  LocalPlayer& player = host.player();
  // Without a device, what was started is undone in reverse order before exiting with 1.
  if (!host.volume().outputDevicePresent()) {
    std::printf("%s\n", kNoDevice);
    host.stop();
    platform::unregisterWindow(window.hwnd);
    return 1;
  }

  PlayItem item;
  const bool streamed = target.rfind("http://", 0) == 0 || target.rfind("HTTP://", 0) == 0;
  if (streamed) {
    item.webURI_ = target;
    item.mediaId_ = mediaIdOf(target);
    item.fullPlay_ = true;
  } else {
    item.fileURI_ = target;
  }
  item.nLogSecond_ = logSecond;
  int rc = 0;
  if (!player.open(&item, true)) {
    std::printf("%s\n", kReceiveFailed);
    rc = 1;
  } else {
    // Without the service's stream information the length comes from the stream itself.
    item.duration_ = item.totalTime_ = player.totalTime();
    // Keeps the log point inside the song: length 30 with --log-second 60 gives 29; lengths of 0
    // or 1 leave it as given.
    if (item.nLogSecond_ >= item.duration_ && item.duration_ > 1) item.nLogSecond_ = item.duration_ - 1;
    std::printf("open %s length=%d device=%d local=%d\n", target.c_str(), player.totalTime(), player.device(),
                player.local() ? 1 : 0);
    player.Start();
    // The seek is issued only after Start.
    if (seekTo >= 0) player.seek(seekTo);
    // The song's length plus a minute bounds the wait, e.g. 245 -> 305 seconds, so a missing end
    // message cannot hang the tool.
    const auto limit = std::chrono::seconds(player.totalTime() + 60);
    loop.runUntil([&] { return window.ended || window.stopped; }, limit);
    // The last round queues the full-play report right after the end report.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(400));
    // Only an end position counts as success; a stop request or the time limit gives 1.
    if (!window.ended) rc = 1;
  }
  player.Stop();
  // Messages posted while stopping are handled before the host is torn down and the window
  // unregistered.
  loop.processPending();
  host.stop();
  platform::unregisterWindow(window.hwnd);
  return rc;
}

tool::Registrar play{"play",
                     "play URL|FILE [--sink pulse|null|wav:PATH] [--eq MODE] [--seek SECONDS] [--log-second N]\n"
                     "        [--member UNO] [--verbose]\n"
                     "    one song through the audio engine, printing its messages and play reports; --verbose\n"
                     "    adds the position and buffering reports.",
                     &runPlay};

}  // namespace
