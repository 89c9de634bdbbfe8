// zemyomusic: the player.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/player/catalogue_view.h"
#include "app/player/video_windows.h"
#include "app/player/qt_message_loop.h"
#include "app/player/unix_signals.h"
#include "app/player/zemyo_music_dlg.h"
#include "settings/global.h"
#include "app/startup/player_startup.h"
#include "app/startup/single_instance.h"
#include "app/update/startup_update_check.h"
#include "app/update/update_signature.h"
#include "platform/paths.h"
#include "ui/web/web_engine_setup.h"
#include "vexil/log.h"

#include "platform/version_stamp.inc"

namespace {

// True when the player is to end now because the updater took over.
bool runUpdateCheck(const StartupState& state) {
  update::StartupCheckInput input;
  input.programDir = state.paths.programDir;
  input.playerVersion = state.version;
  input.upgraderVersion = state.upgraderVersion;
  input.noUpdate = state.cmd.noUpdate;
  input.extraKeyFile = update::updateKeyFileSetting(state.paths.iniFile);
  const auto result = update::runStartupUpdateCheck(input);
  if (!result.message.empty())
    QMessageBox::warning(nullptr, QString::fromUtf8(kMainWindowTitle), QString::fromStdString(result.message));
  return result.endPlayer;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Options for automated checks, never given by the desktop: "--quit-after MS" ends the player
  // after a time.
  int quitAfterMs = -1;
  if (args.size() >= 2 && args[0] == "--quit-after") {
    quitAfterMs = std::atoi(args[1].c_str());
    args.erase(args.begin(), args.begin() + 2);
  }
  const std::string commandLine = joinArguments(args);

  // A second start hands its command line to the first player and ends before any GUI start-up.
  const auto paths = platform::Paths::current();
  paths.createFolders();
  auto instance = checkSingleInstance(parseCommandLine(commandLine));
  if (instance.decision == InstanceDecision::Forwarded) return 0;

  // The browser engine's process switches go in before the application exists.
  ui::web::prepareWebEngine();
  // The desktop's scale factor is followed exactly (1.25, 1.5 ...), not rounded to whole steps.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  QApplication::setApplicationName("zemyomusic");
  QApplication::setApplicationDisplayName(QString::fromUtf8(kMainWindowTitle));
  QApplication::setDesktopFileName("zemyomusic");
  // Hidden to the tray the player keeps running; only the quit command ends it.
  QApplication::setQuitOnLastWindowClosed(false);

  PlayerStartup startup(paths);
  startup.prepare(commandLine, "QtWebEngine " QT_VERSION_STR);
  if (!startup.openDatabase([](const std::string& message) {
        QMessageBox::critical(nullptr, QString::fromUtf8(kMainWindowTitle), QString::fromStdString(message));
      }))
    return 1;
  startup.finish();
  // A required update starts the updater, which restarts the player when it is done.
  if (runUpdateCheck(startup.state())) return 0;

  QtMessageLoop loop;
  int rc = 0;
  // Made before the window and gone only after it: a signal while the window starts is handled
  // once the loop runs, and one while it is destroyed (saving the settings, freeing the shared
  // memory) waits for that to finish.
  CZemyoMusicDlg* running = nullptr;
  UnixSignals quitOnSignal([&running] {
    if (running) running->quit();
  });
  player::PlayerSlots seams;
  player::attachCatalogueView(seams);
  player::attachVideoWindows(seams, loop, [&running] { return running; });
  {
    CZemyoMusicDlg dlg(startup.state(), &loop, seams);
    running = &dlg;
    dlg.OnInitDialog();
    // Started by the desktop's auto-start entry the player still shows its window: a player
    // that starts hidden looks like one that did not start at all.
    dlg.show();
    if (quitAfterMs >= 0) QTimer::singleShot(quitAfterMs, &dlg, &CZemyoMusicDlg::quit);
    rc = app.exec();
    running = nullptr;
  }
  return rc;
}
