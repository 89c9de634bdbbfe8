// version, settings, paths: what the player would read and where, without starting it.
#include <cstdio>
#include <fstream>

#include "settings/global.h"
#include "settings/ini_file.h"
#include "platform/paths.h"
#include "platform/version.h"
#include "tools/command.h"

namespace {

// With no argument it prints the version built into the tool. With a file it prints the version
// read from that file, or exits with 1 when none is found.
int runVersion(const tool::Args& args) {
  if (args.empty()) {
    std::printf("%s\n", ZEMYO_VERSION);
    return 0;
  }
  std::string v = platform::readFileVersion(args[0]);
  if (v.empty()) {
    std::fprintf(stderr, "%s: no version found\n", args[0].c_str());
    return 1;
  }
  std::printf("%s\n", v.c_str());
  return 0;
}

// "settings set SECTION KEY VALUE": changes one key of the player's settings file (the player must
// not be running, as it rewrites the whole file when it ends).
int runSettingsSet(const tool::Args& args) {
  // args still holds "set", so SECTION, KEY and VALUE are args[1] to args[3].
  if (args.size() != 4) {
    return tool::usage("settings");
  }
  // Edits the INI file directly without initEnvironment, so the global settings are never loaded.
  const auto paths = platform::Paths::current();
  paths.createFolders();
  IniFile ini;
  ini.read(paths.iniFile);
  ini.set(args[1], args[2], args[3]);
  // A failed write ends with exit status 1 rather than the usage status 2.
  if (!ini.write(paths.iniFile)) {
    std::fprintf(stderr, "cannot write %s\n", paths.iniFile.c_str());
    return 1;
  }
  return 0;
}

int runSettings(const tool::Args& args) {
  // The set form is dispatched before initEnvironment, which would only load settings to print
  // them.
  if (!args.empty() && args[0] == "set") return runSettingsSet(args);
  tool::initEnvironment();
  const auto& g = Global::instance();
  std::printf("ini: %s\n", g.iniFile().c_str());
  auto b = [](bool v) { return v ? "true" : "false"; };
  // The loaded values are printed grouped under the section names of the INI file.
  std::printf("[Setup]\nShowLoginAtStart=%s\nExitToTray=%s\nAutoStart=%s\nShowAlarm=%s\nUseLog=%s\n",
              b(g.showLoginAtStart_), b(g.exitToTray_), b(g.autoStart_), b(g.showAlarm_), b(g.useLog_));
  std::printf("AudioQuality=%d\nVideoQuality=%d\nPlayAddType=%d\nAllowDuplication=%s\nShowLyrics=%s\n",
              g.audioQuality_, g.videoQuality_, g.playAddType_, b(g.allowDuplication_), b(g.showLyrics_));
  std::printf("BackgroundType=%d\nTransparency=%d\nDownload=%s\n", g.backgroundType_, g.transparency_,
              g.downloadFolder_.c_str());
  std::printf("UseAlbumNameAsFileName=%s\nUseCDNoAsFileName=%s\nUseArtistNameAsFileName=%s\n",
              b(g.useAlbumNameAsFileName_), b(g.useCDNoAsFileName_), b(g.useArtistNameAsFileName_));
  std::printf("UseTrackNoAsFileName=%s\nCreateArtistFolder=%s\nCloseWindowAfterDN=%s\nOpenFolerAfterDN=%s\n",
              b(g.useTrackNoAsFileName_), b(g.createArtistFolder_), b(g.closeWindowAfterDN_),
              b(g.openFolderAfterDN_));
  for (int i = 0; i < Global::ShortcutCount; ++i)
    std::printf("%s=%s\n", Global::kShortcutKeys[i], g.shortcuts_[i].key ? g.shortcuts_[i].text.c_str() : "none");
  std::printf("[Login]\nAutoLogin=%s\n", b(g.autoLogin_));
  std::printf("[EQ]\nMode=%d\nPreset=", g.eqMode_);
  // Values are comma-separated with no leading comma: a preset of 1, 2, 3 prints as 1,2,3.
  for (size_t i = 0; i < g.eqPreset_.size(); ++i) std::printf(i ? ",%d" : "%d", g.eqPreset_[i]);
  std::printf("\n[PLAY]\nRepeat=%d\nRandom=%s\nVolume=%d\nMute=%s\n", g.repeat_, b(g.random_), g.volume_, b(g.mute_));
  std::printf("[User]\nNotShowTodayToLogin=%d\nNotShowTodayToPayment=%d\nLastMode=%d\nLastPosition=%d,%d,%d,%d\n",
              g.notShowTodayToLogin_, g.notShowTodayToPayment_, g.lastMode_, g.lastPosition_[0],
              g.lastPosition_[1], g.lastPosition_[2], g.lastPosition_[3]);
  std::printf("[Service]\nApiHost=%s\nWebHost=%s\nImageHost=%s\nDownloadHost=%s\nCAFile=%s\nSessionKeySecret=%s\n",
              g.apiHost_.c_str(), g.webHost_.c_str(), g.imageHost_.c_str(), g.downloadHost_.c_str(),
              g.caFile_.c_str(), g.sessionKeySecret_.empty() ? "(not set)" : "(set)");
  return 0;
}

// Prints the paths without creating folders or loading settings.
int runPaths(const tool::Args&) {
  const auto p = platform::Paths::current();
  std::printf("program   %s\nconfig    %s\ndata      %s\ncache     %s\nstate     %s\nruntime   %s\n",
              p.programDir.c_str(), p.configDir.c_str(), p.dataDir.c_str(), p.cacheDir.c_str(), p.stateDir.c_str(),
              p.runtimeDir.c_str());
  // The backup path is the database file name with .bak appended.
  std::printf("settings  %s\ndatabase  %s\nbackup    %s.bak\nlog       %s\nvideo     %s\nmusic     %s\n",
              p.iniFile.c_str(), p.databaseFile.c_str(), p.databaseFile.c_str(), p.logFile.c_str(),
              p.videoCacheFile.c_str(), p.musicDir.c_str());
  std::printf("autostart %s\n", p.autostartFile.c_str());
  return 0;
}

// Each Registrar adds its command to tool::commands() during static initialization, before main
// runs.
tool::Registrar version{"version", "version [FILE]        the tool's version, or the version compiled into FILE",
                        &runVersion};
tool::Registrar settings{"settings", "settings [set SECTION KEY VALUE]  the settings as the player reads them, or change one", &runSettings};
tool::Registrar paths{"paths", "paths                 every folder and file the player uses", &runPaths};

}  // namespace
