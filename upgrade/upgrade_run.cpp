/*
 * Decides where the upgrade program and the player live and tidies the upgrade folder.
 * locateTarget reads the optional update info file for a target folder; settleUpgradeFolder then
 * either installs the upgrade program's own files into that target or removes a leftover upgrade
 * folder; restartPlayer starts the player with "noupdate".
 */
#include "upgrade/upgrade_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "app/update/startup_update_check.h"
#include "app/update/update_install.h"
#include "platform/helper_programs.h"
#include "platform/process.h"
#include "vexil/log.h"

namespace upgrade {

namespace {

constexpr size_t kUpdateInfoCap = 256;

std::string readUpdateInfo(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link; a missing or unreadable file yields an empty path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[kUpdateInfoCap];
  // One read of at most 256 bytes; anything longer is cut.
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  std::string text = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0'))
    text.pop_back();
  // The trailing slash lets callers append file names directly.
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

}  // namespace

UpgradeTarget locateTarget(const std::string& ownDir) {
  UpgradeTarget t;
  t.ownDir = ownDir;
  const std::string info = ownDir + update::kUpdateInfoFile;
  // The file's presence marks a run from inside the upgrade folder, unless it holds no path.
  if (::access(info.c_str(), F_OK) == 0) {
    vexil::log("open update.info");
    t.targetDir = readUpdateInfo(info);
    if (t.targetDir.empty())
      vexil::log("update.info no data");
    else
      t.fromUpgradeFolder = true;
  }
  if (t.targetDir.empty()) {
    // Without a target the player is the sibling program and its folder is the target.
    t.playerPath = platform::siblingProgram(ownDir, "zemyomusic");
    t.targetDir = platform::folderOf(t.playerPath);
  } else {
    t.playerPath = platform::siblingProgram(t.targetDir, "zemyomusic");
  }
  return t;
}

void settleUpgradeFolder(const UpgradeTarget& t) {
  if (t.fromUpgradeFolder) {
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(t.ownDir.c_str())) {
      while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Only entries reported as regular files are taken, and the info file itself is left
        // behind.
        if (e->d_type != DT_REG || name == update::kUpdateInfoFile) continue;
        files.push_back(name);
      }
      ::closedir(dir);
    }
    const auto r = update::installFiles(t.ownDir, files, t.targetDir);
    if (r.ok)
      vexil::log("zemyomusicupgrade updated");
    else
      vexil::log("zemyomusicupgrade cannot update itself: %s", r.error.c_str());
    return;
  }
  const std::string upgradeDir = t.targetDir + update::kUpgradeFolder;
  if (::access(upgradeDir.c_str(), F_OK) == 0) {
    update::removeTree(upgradeDir);
    vexil::log("zemyomusicupgrade temp removed");
  }
}

std::string restartPlayer(const UpgradeTarget& t) {
  // Empty string on success; otherwise a logged message carrying the spawn error code.
  const auto r = platform::spawnProcess(t.playerPath, {"noupdate"}, t.targetDir);
  if (r.ok()) return {};
  const std::string message = "zemyomusic.exe 구동에 실패하였습니다.(" + std::to_string(r.error) + ")";
  vexil::log("%s", message.c_str());
  return message;
}

}  // namespace upgrade
