// zemyomusic: the player.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/player/catalogue_loader.h"
#include "app/player/player_slots.h"
#include "app/player/qt_message_loop.h"
#include "app/player/startup_update.h"
#include "app/player/unix_signals.h"
#include "app/player/video_windows.h"
#include "app/player/zemyo_music_dlg.h"
#include "settings/global.h"
#include "app/startup/player_startup.h"
#include "app/startup/single_instance.h"
#include "app/update/startup_update_check.h"
#include "app/update/update_signature.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "ui/web/web_engine_switches.h"
#include "vexil/log.h"

#include "platform/version_stamp.inc"

namespace {

update::StartupCheckInput updateCheckInput(const StartupState& state) {
  update::StartupCheckInput input;
  input.programDir = state.paths.programDir;
  input.playerVersion = state.version;
  input.upgraderVersion = state.upgraderVersion;
  input.noUpdate = state.cmd.noUpdate;
  input.extraKeyFile = update::updateKeyFileSetting(state.paths.iniFile);
  return input;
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

  // The browser engine's process switches go in before the application exists (the engine itself
  // is loaded with the catalogue module once the window is on the screen).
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
  // The service is asked which versions are current while the window is built and shown: a
  // slow or silent service must not keep the member from the player. The answer is acted on
  // when it comes (below).
  player::StartupUpdate updateCheck;
  updateCheck.start(updateCheckInput(startup.state()));
  bool updaterTakesOver = false;
  std::string updaterProgram;  // the member's choice in the version dialog, else the check's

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
  player::attachCatalogueModule(seams, player::catalogueModulePath(paths.programDir));
  player::attachVideoWindows(seams, loop, [&running] { return running; });
  {
    player::fillPlayerSlots(seams, startup.state());
    CZemyoMusicDlg dlg(startup.state(), &loop, seams);
    running = &dlg;
    QObject::connect(&updateCheck, &player::StartupUpdate::answered, &dlg, [&] {
      const auto& result = updateCheck.result();
      dlg.setLatestVersion(result.latestVersion);
      if (!result.message.empty()) dlg.showMessage(result.message);
      if (!result.endPlayer) return;
      // A required update: the player closes the normal way, and the updater starts once the
      // window is gone (it restarts the player when it is done).
      vexil::log("CZemyoMusicApp::InitInstance the updater takes over, the player ends");
      updaterTakesOver = true;
      dlg.quit();
    });
    QObject::connect(&dlg, &CZemyoMusicDlg::updaterWanted, &dlg, [&](const QString& program) {
      updaterProgram = program.toStdString();
      updaterTakesOver = true;
    });
    dlg.OnInitDialog();
    // Started by the desktop's auto-start entry the player still shows its window: a player
    // that starts hidden looks like one that did not start at all.
    dlg.show();
    vexil::log("CZemyoMusicApp::InitInstance the window is shown");
    if (quitAfterMs >= 0) QTimer::singleShot(quitAfterMs, &dlg, &CZemyoMusicDlg::quit);
    rc = app.exec();
    running = nullptr;
  }
  if (updaterTakesOver) {
    // The lock goes first: the updater may start the player again at once, and that start must
    // find no player running.
    instance.mutex->release();
    if (updaterProgram.empty()) updaterProgram = updateCheck.takeUpdater();
    const std::string failure = update::startUpdater(updaterProgram);
    if (!failure.empty()) {
      QMessageBox::warning(nullptr, QString::fromUtf8(kMainWindowTitle), QString::fromStdString(failure));
      // The member keeps a player: this one starts again without acting on the update.
      platform::spawnProcess(platform::executablePath(), {"noupdate"}, paths.programDir);
    }
  }
  return rc;
}
