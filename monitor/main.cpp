// zemyomusicmonitor: started by the player with "run". Waits, invisible, until the player
// process ends; after an abnormal end it offers to send the player's log to the support desk.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "monitor/monitor_dlg.h"
#include "monitor/player_watch.h"
#include "net/io_service_pool.h"
#include "platform/helper_programs.h"
#include "platform/named_mutex.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/window_endpoint.h"
#include "settings/global.h"
#include "ui/sendlog/send_log_texts.h"
#include "vexil/log.h"

#include "platform/version_stamp.inc"

namespace {

constexpr const char* kMonitorMutex = "C6916D84-5CB6-47DD-8BCB-280655123C4F";

// A message for the member: in a box when there is a screen, always on standard error.
void tell(int& argc, char** argv, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  vexil::log("%s", text.c_str());
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) return;
  QApplication app(argc, argv);
  QMessageBox::warning(nullptr, "zemyomusic monitor", QString::fromStdString(text));
}

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const auto paths = platform::Paths::current();
  auto& g = Global::instance();
  g.load(paths.iniFile, paths.musicDir);
  // The player owns the settings; the monitor, which ends after it, must not save stale ones.
  g.setReadOnly();
  vexil::Log::instance().setPath(paths.logFile);
  vexil::Log::instance().setEnabledFlag(&g.useLog_);

  // One monitor at a time: a monitor showing its dialog is left alone, any other is ended.
  platform::NamedMutex mutex(kMonitorMutex);
  if (mutex.alreadyExists() && !platform::findWindow(send_log_texts::kMonitorWindowTitle)) {
    for (const auto& p : platform::findUserProcesses("zemyomusicmonitor"))
      if (monitor::sameSession(p.pid)) platform::terminateProcess(p.pid);
  }
  mutex.release();

  if (argc != 2 || std::string(argv[1]) != "run") return 0;

  monitor::PlayerWatch watch;
  if (!watch.open()) {
    const int error = errno;
    char code[32];
    std::snprintf(code, sizeof code, "%d, %x", error, error);
    tell(argc, argv, std::string("zemyomusic monitor: OpenFileMapping errcode=") + code);
    return 1;
  }
  if (watch.playerId() == 0) {
    tell(argc, argv, "zemyomusic monitor: nHostId = 0");
    return 1;
  }
  // Lines for whoever started the monitor by hand (and for tests).
  std::printf("watching %u\n", watch.playerId());
  std::fflush(stdout);
  const auto outcome = watch.wait();
  vexil::log("zemyomusicmonitor the player ended: %s", monitor::outcomeName(outcome));
  std::printf("player %s\n", monitor::outcomeName(outcome));
  std::fflush(stdout);
  if (outcome == monitor::WatchOutcome::RestartElevated) {
    // No desktop program runs as the administrator here: the player starts again as this user
    // with "admin", which it takes as a normal start.
    const auto r = platform::spawnProcess(platform::siblingProgram(paths.programDir, "zemyomusic"), {"admin"},
                                           paths.programDir);
    if (!r.ok()) vexil::log("zemyomusicmonitor cannot start the player (%d)", r.error);
    return 0;
  }
  if (outcome != monitor::WatchOutcome::AbnormalEnd) return 0;

  QApplication app(argc, argv);
  IoServicePool::instance().initialize();
  IoServicePool::instance().start();
  const auto now = localNow();
  const auto form = monitor::uploadFormFromSession(watch.channel().session(), now, g.sessionKeySecret_);
  CZemyoMusicMonitorDlg dialog(paths.logFile, form, monitor::crashDump(watch.channel(), now), UploadManager::instance());
  dialog.exec();
  IoServicePool::instance().stop();
  return 0;
}
