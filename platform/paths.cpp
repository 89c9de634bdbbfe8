/*
 * Builds every program path from the executable's location and the XDG homes, each data folder
 * being its XDG home plus "/zemyo music/". current() only computes the strings, and
 * createFolders() makes the folders.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <climits>

#include "vexil/xdg.h"

namespace platform {

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // A failed readlink gives an empty path, which executableDir turns into "./".
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string executableDir() {
  std::string exe = executablePath();
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

Paths Paths::current() {
  Paths p;
  p.programDir = executableDir();
  const std::string folder = std::string("/") + kFolderName;
  p.configDir = vexil::xdg::configHome() + folder + "/";
  p.dataDir = vexil::xdg::dataHome() + folder + "/";
  p.cacheDir = vexil::xdg::cacheHome() + folder + "/";
  p.stateDir = vexil::xdg::stateHome() + folder + "/";
  p.runtimeDir = vexil::xdg::runtimeDir() + folder + "/";
  p.iniFile = p.configDir + kIniName;
  p.databaseFile = p.dataDir + kDatabaseName;
  p.logFile = p.stateDir + kLogName;
  p.oldLogFile = p.stateDir + "zemyomugic.log";
  p.videoCacheFile = p.cacheDir + kVideoCacheName;
  p.musicDir = vexil::xdg::musicDir();
  // The autostart entry sits in the shared autostart folder, not under the product folder.
  p.autostartFile = vexil::xdg::configHome() + "/autostart/zemyomusic.desktop";
  return p;
}

bool Paths::createFolders() const {
  bool ok = true;
  for (const auto* dir : {&configDir, &dataDir, &cacheDir, &stateDir, &runtimeDir})
    ok = vexil::xdg::makeDirs(*dir, 0700) && ok;
  return ok;
}

}  // namespace platform
