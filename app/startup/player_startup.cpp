/*
 * Runs the player's start-up in three calls that fill one StartupState. prepare parses the command
 * line, makes the folders, reads the debug flag and versions, loads the settings and opens the
 * log. openDatabase opens or rebuilds the store. finish applies the one-run log flag and the
 * auto-start entry. Settings must be loaded before openLog and before finish, because both read
 * fields of Global.
 */
#include "app/startup/player_startup.h"

#include <unistd.h>

#include "settings/global.h"
#include "platform/autostart.h"
#include "platform/helper_programs.h"
#include "platform/system_info.h"
#include "platform/version.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "vexil/log.h"

std::string PlayerStartup::systemInfoLine(const std::string& os, const std::string& app, const std::string& browser) {
  // For example, "10.0", "1.2" and "11" give "OS : 10.0, APP : 1.2, IE : 11".
  return "OS : " + os + ", APP : " + app + ", IE : " + browser;
}

const StartupState& PlayerStartup::prepare(const std::string& commandLine, const std::string& browserVersion) {
  auto& s = state_;
  s.cmd = parseCommandLine(commandLine);
  if (!s.paths.createFolders()) vexil::log("CZemyoMusicApp::InitInstance cannot create the data folders");
  s.debugMode = ::access((s.paths.programDir + "debug").c_str(), F_OK) == 0;
  s.upgraderVersion = platform::readFileVersion(platform::siblingProgram(s.paths.programDir, "zemyomusicupgrade"));
  s.version = platform::readFileVersion(s.paths.programDir + "zemyomusic");
  // When the program folder holds no readable version, the running executable's own version is
  // used.
  if (s.version.empty()) s.version = platform::readFileVersion(platform::executablePath());

  Global::instance().load(s.paths.iniFile, s.paths.musicDir);
  // This comes after the settings load, because the log is switched on and off through the
  // settings' useLog_ field.
  openLog();
  s.systemInfo = systemInfoLine(platform::osVersion(), s.version, browserVersion);
  vexil::Log::instance().write(s.systemInfo);
  return s;
}

void PlayerStartup::openLog() {
  auto& log = vexil::Log::instance();
  log.setPath(state_.paths.logFile);
  log.setEnabledFlag(&Global::instance().useLog_);
  ::unlink(state_.paths.oldLogFile.c_str());
  // After an update the log of the run that updated is kept whole for a crash report.
  if (!state_.cmd.noUpdate) log.trimAtStart();
  log.writeRaw("# zemyomusic started ================>");
}

bool PlayerStartup::openDatabase(const std::function<void(const std::string&)>& showMessage) {
  return store::openOrRecover(CppSQLite3DB::instance(), state_.paths.databaseFile, showMessage);
}

void PlayerStartup::finish() {
  applyLogFlag();
  syncAutostart();
}

void PlayerStartup::applyLogFlag() {
  const std::string flag = state_.paths.programDir + "log.ini";
  // The flag works once: it switches logging on for this run and is deleted, so a later run sees
  // it only if the file is put back.
  if (::access(flag.c_str(), F_OK) != 0) return;
  Global::instance().useLog_ = true;
  state_.logForcedOn = true;
  ::unlink(flag.c_str());
}

void PlayerStartup::syncAutostart() {
  const auto& entry = state_.paths.autostartFile;
  // The entry is brought in line with the setting on every start: it is written to point at the
  // current executable, or it is removed.
  if (Global::instance().autoStart_) {
    if (!platform::writeAutostartEntry(entry, platform::executablePath()))
      vexil::log("CZemyoMusicApp::InitInstance cannot write the auto-start entry %s", entry.c_str());
  } else {
    platform::removeAutostartEntry(entry);
  }
}
