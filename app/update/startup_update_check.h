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

struct StartupCheckInput {
  std::string programDir;  // the player's folder (trailing '/')
  std::string playerVersion;
  std::string upgraderVersion;  // of the installed updater; empty when none is installed
  bool noUpdate = false;
  std::string extraKeyFile;  // the setting's trusted key file, may be empty
  // For tests: the answer instead of asking the service, and the program starter.
  std::function<UpdateAnswer()> ask;
  std::function<platform::SpawnResult(const std::string&, const std::vector<std::string>&,
                                      const std::string&)>
      spawn;
};

struct StartupCheckResult {
  bool endPlayer = false;     // the updater runs now; the player ends without its window
  std::string latestVersion;  // the announced player version when newer than ours
  std::string message;        // a failure the member is told about (the player goes on)
};

StartupCheckResult runStartupUpdateCheck(const StartupCheckInput& input);

// The updater's own update folder and the file naming the program folder in it.
inline constexpr const char* kUpgradeFolder = "upgrade/";
inline constexpr const char* kUpdateInfoFile = "update.info";

}  // namespace update
