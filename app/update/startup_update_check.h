#pragma once
// The player's update check at start-up: asks the service which versions are current; unless the
// player was restarted by the updater ("noupdate"), a newer updater is fetched (signed archive)
// into "upgrade/" and started from there, or a newer player starts the installed updater, and the
// player then ends. Every failure lets the player start normally.
#include <functional>
#include <string>
#include <vector>

#include "app/update/update_answer.h"
#include "platform/process.h"

namespace update {

// Starts a program with its arguments in a folder (platform::spawnProcess, or a test's recorder).
using ProgramStarter = std::function<platform::SpawnResult(
    const std::string&, const std::vector<std::string>&, const std::string&)>;

struct StartupCheckInput {
  std::string programDir;  // the player's folder (trailing '/')
  std::string playerVersion;
  std::string upgraderVersion;  // of the installed updater; empty when none is installed
  bool noUpdate = false;
  std::string extraKeyFile;  // the setting's trusted key file, may be empty
  // The updater is not started here but named in the result (`updaterProgram`), for a caller
  // that must first close its window: a player still showing its window when the updater
  // restarts it would take the new start for a second instance. Only an updater that exists and
  // may be run is named; anything else is the same failure a start would report.
  bool deferStart = false;
  // For tests: the answer instead of asking the service, and the program starter.
  std::function<UpdateAnswer()> ask;
  ProgramStarter spawn;
};

struct StartupCheckResult {
  bool endPlayer = false;      // the updater runs now; the player ends without its window
  std::string latestVersion;   // the announced player version when newer than ours
  std::string message;         // a failure the member is told about (the player goes on)
  std::string updaterProgram;  // with deferStart: the updater to start ("update") once the player has closed
};

StartupCheckResult runStartupUpdateCheck(const StartupCheckInput& input);

// Starts the updater a deferred check named, in its own folder. Empty on success, else the
// message the member is told ("zemyomusicupgrade.exe 구동에 실패하였습니다.(N)"), also logged.
std::string startUpdater(const std::string& updaterProgram, const ProgramStarter& spawn = {});

// The updater's own update folder and the file naming the program folder in it.
inline constexpr const char* kUpgradeFolder = "upgrade/";
inline constexpr const char* kUpdateInfoFile = "update.info";

}  // namespace update
