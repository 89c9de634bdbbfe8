/*
 * Runs the start-up update check: it asks the service for the current versions, records a newer
 * player version, and, unless this run is a "noupdate" restart, takes one of three paths. An
 * outdated updater is fetched, verified, given an update.info in the upgrade folder and started
 * from there. Otherwise, a newer player starts the installed updater; otherwise, a leftover
 * upgrade folder is removed.
 */
#include "app/update/startup_update_check.h"
#include "app/update/update_texts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/update/update_install.h"
#include "app/update/update_job.h"
#include "app/update/update_version.h"
#include "platform/helper_programs.h"
#include "vexil/log.h"

namespace update {

namespace {

bool writeUpdateInfo(const std::string& path, const std::string& programDir, int& error) {
  // O_NOFOLLOW refuses a link at the file's name, mode 0600 limits a new file to its owner, and
  // O_TRUNC drops any earlier content.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const bool ok =
      ::write(fd, programDir.data(), programDir.size()) == static_cast<ssize_t>(programDir.size());
  error = ok ? 0 : errno;
  ::close(fd);
  return ok;
}

}  // namespace

StartupCheckResult runStartupUpdateCheck(const StartupCheckInput& in) {
  StartupCheckResult result;
  const UpdateAnswer answer = in.ask ? in.ask() : requestUpdateAnswer(in.playerVersion);
  // If the service cannot be reached or refuses, the result stays empty and the player starts as
  // usual.
  if (!answer.valid) {
    vexil::log("CZemyoMusicApp::InitInstance update check: response_status=[%d]", answer.status);
    return result;
  }
  // This is set before the noUpdate return, so a restart by the updater still learns of a newer
  // version.
  if (isNewerVersion(answer.mainVersion, in.playerVersion)) result.latestVersion = answer.mainVersion;
  if (in.noUpdate) return result;

  auto spawn = in.spawn ? in.spawn
                        : [](const std::string& p, const std::vector<std::string>& a, const std::string& d) {
                            return platform::spawnProcess(p, a, d);
                          };
  const std::string upgradeDir = in.programDir + kUpgradeFolder;
  // Started, the updater takes over and the player ends; otherwise the player goes on and says why.
  auto startUpdater = [&](const std::string& updater) {
    if (in.deferStart) {
      // The deferred path only checks that the updater may be run, and errno from access produces
      // the same message a failed start would give.
      if (::access(updater.c_str(), X_OK) == 0) {
        result.updaterProgram = updater;
        result.endPlayer = true;
        return;
      }
      result.message = texts::updaterStartFailed(errno);
      vexil::log("%s", result.message.c_str());
      return;
    }
    const auto r = spawn(updater, {"update"}, platform::folderOf(updater));
    if (r.ok()) {
      result.endPlayer = true;
      return;
    }
    result.message = texts::updaterStartFailed(r.error);
    vexil::log("%s", result.message.c_str());
  };

  const bool updaterOutdated =
      !answer.updaterUrl.empty() && isNewerVersion(answer.updaterVersion, in.upgraderVersion);
  // An empty updater URL, or a program folder that cannot be written, skips this path, and the
  // player version is checked next.
  if (updaterOutdated && programFolderWritable(in.programDir)) {
    vexil::log("zemyomusicupgrade update is required to %s", answer.updaterVersion.c_str());
    std::string detail;
    const UpdateOutcome got =
        fetchVerifiedInto(answer.updaterUrl, trustedKeys(in.extraKeyFile), upgradeDir, detail);
    if (got != UpdateOutcome::Installed) {
      vexil::log("zemyomusicupgrade temp refused: %s (%s)", outcomeName(got), detail.c_str());
      return result;
    }
    vexil::log("zemyomusicupgrade temp decompressed");
    int error = 0;
    if (!writeUpdateInfo(upgradeDir + kUpdateInfoFile, in.programDir, error)) {
      vexil::log("update.info can not be created(%d)", error);
      // The folder is removed so that no updater is left behind without its update.info.
      removeTree(upgradeDir);
      return result;
    }
    vexil::log("update.info created");
    startUpdater(upgradeDir + "zemyomusicupgrade");
    return result;
  }
  if (isNewerVersion(answer.mainVersion, in.playerVersion)) {
    vexil::log("zemyomusic update is required");
    startUpdater(platform::siblingProgram(in.programDir, "zemyomusicupgrade"));
    return result;
  }
  // When neither update is due, an upgrade folder left from an earlier run is cleared.
  if (::access(upgradeDir.c_str(), F_OK) == 0) {
    vexil::log("upgrade temp removed");
    removeTree(upgradeDir);
  }
  return result;
}

std::string startUpdater(const std::string& updaterProgram, const ProgramStarter& spawn) {
  const std::vector<std::string> args{"update"};
  const std::string folder = platform::folderOf(updaterProgram);
  const auto r =
      spawn ? spawn(updaterProgram, args, folder) : platform::spawnProcess(updaterProgram, args, folder);
  if (r.ok()) return {};
  const std::string message = texts::updaterStartFailed(r.error);
  vexil::log("%s", message.c_str());
  return message;
}

}  // namespace update
