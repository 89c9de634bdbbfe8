#pragma once
// Every folder and file the programs use, in one place. The Windows design keeps everything in
// the roaming application-data folder and the Documents folder; here each kind of file goes to
// its XDG home, under a folder that keeps the product's name.
#include <string>

namespace platform {

struct Paths {
  std::string programDir;   // folder of the running executable, with a trailing '/'
  std::string configDir;    // settings: "zemyomusic.ini", the registry stand-in, autostart-independent
  std::string dataDir;      // database "zemyomusic.dat" and its ".bak"
  std::string cacheDir;     // video cache "zemyomusic.vid"
  std::string stateDir;     // the application log
  std::string runtimeDir;   // locks, sockets of reachable windows
  std::string iniFile;
  std::string databaseFile;
  std::string logFile;
  std::string oldLogFile;   // a misspelt log name of old versions, deleted at start
  std::string videoCacheFile;
  std::string musicDir;     // parent of the default download folder
  std::string autostartFile;

  // Folders are computed from the environment; nothing is created.
  static Paths current();
  // Creates configDir, dataDir, cacheDir, stateDir (0700). False if one cannot be made.
  bool createFolders() const;
};

inline constexpr const char* kFolderName = "zemyo music";
inline constexpr const char* kIniName = "zemyomusic.ini";
inline constexpr const char* kDatabaseName = "zemyomusic.dat";
inline constexpr const char* kLogName = "zemyomusic.log";
inline constexpr const char* kVideoCacheName = "zemyomusic.vid";
inline constexpr const char* kDownloadFolderName = "zemyo 받은 파일";

// The folder of the running executable with a trailing '/'.
std::string executableDir();
std::string executablePath();

}  // namespace platform
