// zemyomusicupgrade: started by the player with "update". Asks the service again, shows the new
// version's notes, installs the signed archive over the program folder and restarts the player
// with "noupdate". Whatever fails, the player is started again.
#include <QApplication>
#include <cstdio>
#include <string>

#include "app/update/update_answer.h"
#include "app/update/update_signature.h"
#include "app/update/update_version.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/version.h"
#include "platform/version_stamp.inc"
#include "settings/global.h"
#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"
#include "ui/skin/shared_fonts.h"
#include "upgrade/upgrade_run.h"
#include "upgrade/zemyo_music_upgrade_dlg.h"
#include "vexil/log.h"

int main(int argc, char** argv) {
  // "--unattended" (automated checks only, never given by the player) presses update at once and
  // lets every message close itself.
  bool unattended = false;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--unattended") {
    unattended = true;
    first = 2;
  }
  if (argc != first + 1 || std::string(argv[first]) != "update") return 0;

  const auto paths = platform::Paths::current();
  paths.createFolders();
  auto& g = Global::instance();
  g.load(paths.iniFile, paths.musicDir);
  auto& log = vexil::Log::instance();
  log.setPath(paths.logFile);
  log.setEnabledFlag(&g.useLog_);
  log.writeRaw("# zemyomusicupgrade started ================>");
  const std::string ownVersion = platform::readFileVersion(platform::executablePath());
  vexil::log("OS : %s, APP : %s", platform::osVersion().c_str(), ownVersion.c_str());

  const upgrade::UpgradeTarget target = upgrade::locateTarget(paths.programDir);
  upgrade::settleUpgradeFolder(target);

  const std::string playerVersion = platform::readFileVersion(target.playerPath);
  const update::UpdateAnswer answer = update::requestUpdateAnswer(playerVersion);
  if (!answer.valid || !update::isNewerVersion(answer.mainVersion, playerVersion) || answer.mainUrl.empty()) {
    vexil::log(answer.valid ? "zemyomusicupgrade update not required"
                            : "zemyomusicupgrade URL=[update], responce=%d",
               answer.status);
    std::printf("zemyomusicupgrade %s\n", answer.valid ? "update not required" : "no answer");
    std::fflush(stdout);
    const std::string failure = upgrade::restartPlayer(target);
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("zemyomusicupgrade");
  QApplication::setDesktopFileName("zemyomusic");
  SharedFonts::instance().create();
  app.setStyleSheet(ui::skin::styleSheet());
  app.setWindowIcon(ui::skin::appIcon());
  CZemyoMusicUpgradeDlg dlg(answer, target, update::trustedKeys(update::updateKeyFileSetting(paths.iniFile)));
  dlg.setUnattended(unattended);
  dlg.exec();
  return dlg.outcome() == update::UpdateOutcome::Installed ? 0 : 1;
}
