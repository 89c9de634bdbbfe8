#pragma once
// The player's start-up before its window exists: command line, folders, flags, version,
// settings, log, system information and the auto-start entry. Nothing here needs the GUI, so the
// whole sequence runs in tests and in zemyo-tool.
#include <functional>
#include <string>

#include "app/startup/command_line.h"
#include "platform/paths.h"

struct StartupState {
  CommandLine cmd;
  platform::Paths paths;
  bool debugMode = false;       // a file "debug" in the program folder
  std::string version;          // the player's own version (sent to the service)
  std::string upgraderVersion;  // the updater's, when it is installed beside the player
  std::string systemInfo;       // "OS : x.y, APP : v, IE : engine"
  bool logForcedOn = false;     // "log.ini" switched logging on for this run
};

class PlayerStartup {
public:
  explicit PlayerStartup(platform::Paths paths) { state_.paths = std::move(paths); }

  // Steps before the database: command line, folders, flags, versions, settings, log, system
  // information. `browserVersion` names the web engine the catalogue pages run in.
  const StartupState& prepare(const std::string& commandLine, const std::string& browserVersion);
  // Opens the database, rebuilding it from its template when it is missing or damaged. False
  // (after `showMessage` told the user) when the player cannot run without it.
  bool openDatabase(const std::function<void(const std::string&)>& showMessage);
  // After the database: "log.ini" and the auto-start entry.
  void finish();

  const StartupState& state() const { return state_; }

  static std::string systemInfoLine(const std::string& os, const std::string& app, const std::string& browser);

private:
  void openLog();
  void applyLogFlag();
  void syncAutostart();

  StartupState state_;
};
