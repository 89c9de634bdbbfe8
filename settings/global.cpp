/*
 * Keeps the player's settings in memory and moves them to and from the INI file through IniFile.
 * load reads every key with lenient parsing, so a missing, empty or malformed value falls back to
 * a default or is clamped into range, then creates the download folder and marks the object
 * loaded. save reads the file again so that keys it does not know survive, overwrites every known
 * key, and writes the file atomically. save does nothing until load has set the file path, and the
 * destructor saves only after a completed load in a program that is not read-only.
 */
#include "settings/global.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <vector>

#include "settings/ini_file.h"
#include "vexil/log.h"
#include "vexil/text.h"
#include "vexil/xdg.h"

namespace {

// An absent value becomes the empty string, so comparing with "true" fails and comparing with
// "false" succeeds; which helper a key uses therefore decides its default.
std::string normalized(const std::optional<std::string>& v) { return v ? vexil::toLower(vexil::trim(*v)) : std::string(); }

// Reads a decimal the way the C library does for settings: leading blanks, a sign, digits;
// anything else (or nothing) is 0. Out-of-range values saturate before clamping.
long decimal(const std::optional<std::string>& v) {
  if (!v) return 0;
  return std::strtol(v->c_str(), nullptr, 10);
}

// The clamp happens in long before narrowing, so a huge value becomes hi rather than wrapping
// around in int.
int clampInt(long v, int lo, int hi) { return static_cast<int>(std::clamp<long>(v, lo, hi)); }

const char* boolText(bool b) { return b ? "true" : "false"; }

// Splits "a,b,c" into at most `n` items; missing items are absent (nullopt).
std::vector<std::optional<std::string>> splitComma(const std::string& text, size_t n) {
  std::vector<std::optional<std::string>> items(n);
  size_t pos = 0;
  for (size_t i = 0; i < n && pos <= text.size(); ++i) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t b = item.find_first_not_of(" \t");
    if (b != std::string::npos) items[i] = item.substr(b);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return items;
}

}  // namespace

Global::~Global() {
  // The object saves itself when the process ends, so a setting changed late is not lost.
  if (loaded_ && !readOnly_) save();
}

void Global::load(const std::string& iniFile, const std::string& documentsDir) {
  iniFile_ = iniFile;
  IniFile ini;
  struct stat st {};
  // The file's existence is tested before reading, and it only decides the UseLog default: a fresh
  // install logs, but an existing file without the key does not.
  const bool exists = ::stat(iniFile.c_str(), &st) == 0;
  ini.read(iniFile);
  auto get = [&](const char* section, const char* key) -> std::optional<std::string> {
    auto v = ini.get(section, key);
    if (v && v->empty()) return std::nullopt;  // a key counts as present only with a value
    return v;
  };
  // isTrue defaults to false and notFalse defaults to true; both ignore case and surrounding
  // blanks, so " TRUE" counts as true.
  auto isTrue = [&](const char* s, const char* k) { return normalized(get(s, k)) == "true"; };
  auto notFalse = [&](const char* s, const char* k) { return normalized(get(s, k)) != "false"; };

  showLoginAtStart_ = notFalse("Setup", "ShowLoginAtStart");
  exitToTray_ = notFalse("Setup", "ExitToTray");
  autoStart_ = isTrue("Setup", "AutoStart");
  showAlarm_ = notFalse("Setup", "ShowAlarm");
  desktopNotification_ = notFalse("Setup", "DesktopNotification");
  useLog_ = exists ? isTrue("Setup", "UseLog") : true;
  // Every value but 192, including an absent one or "128", gives 320.
  audioQuality_ = decimal(get("Setup", "AudioQuality")) == 192 ? 192 : 320;
  // Only "normal" gives 700; save writes "Normal" for anything but 1500, so a saved value reads
  // back the same.
  videoQuality_ = normalized(get("Setup", "VideoQuality")) == "normal" ? 700 : 1500;
  {
    auto v = normalized(get("Setup", "PlayAddType"));
    playAddType_ = v == "first" ? AddFirst : v == "mid" ? AddMid : AddLast;
  }
  autoLogin_ = isTrue("Login", "AutoLogin");
  allowDuplication_ = notFalse("Setup", "AllowDuplication");
  showLyrics_ = notFalse("Setup", "ShowLyrics");
  // Out-of-range values are clamped, so "-3" gives 0 and "12" gives 7.
  backgroundType_ = clampInt(decimal(get("Setup", "BackgroundType")), 0, 7);
  transparency_ = clampInt(decimal(get("Setup", "Transparency")), 0, 90);
  downloadFolder_ = get("Setup", "Download").value_or("");
  useAlbumNameAsFileName_ = isTrue("Setup", "UseAlbumNameAsFileName");
  useCDNoAsFileName_ = isTrue("Setup", "UseCDNoAsFileName");
  useArtistNameAsFileName_ = isTrue("Setup", "UseArtistNameAsFileName");
  useTrackNoAsFileName_ = isTrue("Setup", "UseTrackNoAsFileName");
  createArtistFolder_ = isTrue("Setup", "CreateArtistFolder");
  // An absent key yields "", which makes parseShortcut use the matching entry of
  // kShortcutDefaults.
  for (int i = 0; i < ShortcutCount; ++i)
    shortcuts_[i] = parseShortcut(get("Setup", kShortcutKeys[i]).value_or(""), kShortcutDefaults[i]);
  {
    long mode = decimal(get("EQ", "Mode"));
    // Unlike the clamped values, an out-of-range mode such as 15 resets to 0.
    eqMode_ = mode < 0 || mode > 14 ? 0 : static_cast<int>(mode);
    eqPreset_.fill(0);
    // The preset is read only in mode 1. Items missing from a short list parse as 0, so "4,2"
    // leaves bands 2 to 9 at 0.
    if (eqMode_ == 1) {
      auto items = splitComma(get("EQ", "Preset").value_or(""), eqPreset_.size());
      for (size_t i = 0; i < items.size(); ++i) eqPreset_[i] = static_cast<int>(decimal(items[i]));
    }
    eqPrevMode_ = eqMode_;
  }
  closeWindowAfterDN_ = notFalse("Setup", "CloseWindowAfterDN");
  // This key name must stay identical to the one save writes, or the setting will never read back.
  openFolderAfterDN_ = notFalse("Setup", "OpenFolerAfterDN");
  {
    auto v = normalized(get("PLAY", "Repeat"));
    repeat_ = v == "all" ? RepeatAll : v == "single" ? RepeatSingle : RepeatNone;
  }
  random_ = isTrue("PLAY", "Random");
  // An absent volume gives 50, but a present non-numeric one such as "loud" parses as 0.
  volume_ = get("PLAY", "Volume") ? clampInt(decimal(get("PLAY", "Volume")), 0, 100) : 50;
  mute_ = isTrue("PLAY", "Mute");
  {
    long d = decimal(get("User", "NotShowTodayToLogin"));
    // Values outside 0 to 31 become 0.
    notShowTodayToLogin_ = d < 0 || d > 31 ? 0 : static_cast<int>(d);
    d = decimal(get("User", "NotShowTodayToPayment"));
    notShowTodayToPayment_ = d < 0 || d > 31 ? 0 : static_cast<int>(d);
  }
  {
    auto v = normalized(get("User", "LastMode"));
    lastMode_ = v == "mini" ? ModeMini : v == "small" ? ModeSmall : ModeNormal;
    // The defaults are set first and only the items that are present overwrite them, so "10,20"
    // keeps the width 1080 and height 720.
    lastPosition_ = {0, 0, 1080, 720};
    auto items = splitComma(get("User", "LastPosition").value_or(""), 4);
    for (size_t i = 0; i < 4; ++i)
      if (items[i]) lastPosition_[i] = static_cast<int>(decimal(items[i]));
  }
  // A host is replaced only by a key with a value, so an empty entry keeps the built-in host.
  if (auto v = get("Service", "ApiHost")) apiHost_ = *v;
  if (auto v = get("Service", "WebHost")) webHost_ = *v;
  if (auto v = get("Service", "ImageHost")) imageHost_ = *v;
  if (auto v = get("Service", "DownloadHost")) downloadHost_ = *v;
  caFile_ = get("Service", "CAFile").value_or("");
  sessionKeySecret_ = get("Service", "SessionKeySecret").value_or("");

  // An unset download folder goes under the documents folder, or otherwise beside the INI file.
  // When the INI path has no slash, the folder is relative to the working directory.
  if (downloadFolder_.empty()) {
    if (!documentsDir.empty()) {
      downloadFolder_ = documentsDir + "/" + "zemyo 받은 파일";
    } else {
      size_t slash = iniFile.rfind('/');
      downloadFolder_ = iniFile.substr(0, slash == std::string::npos ? 0 : slash + 1) + "zemyo 받은 파일";
    }
  }
  // Only the last level is created, as a folder whose parent is gone is not ours to make.
  if (::mkdir(downloadFolder_.c_str(), 0755) != 0 && errno != EEXIST)
    vexil::log("Global::load cannot create the download folder %s", downloadFolder_.c_str());
  // This is set last, so the destructor saves only after a load that reached the end.
  loaded_ = true;
}

bool Global::save() {
  // Before load has run, iniFile_ is empty, so nothing is written.
  if (iniFile_.empty() || readOnly_) return false;
  IniFile ini;
  ini.read(iniFile_);  // keys this version does not know stay in the file
  ini.set("Setup", "ShowLoginAtStart", boolText(showLoginAtStart_));
  ini.set("Setup", "ExitToTray", boolText(exitToTray_));
  ini.set("Setup", "AutoStart", boolText(autoStart_));
  ini.set("Setup", "ShowAlarm", boolText(showAlarm_));
  ini.set("Setup", "DesktopNotification", boolText(desktopNotification_));
  ini.set("Setup", "UseLog", boolText(useLog_));
  ini.set("Setup", "AudioQuality", std::to_string(audioQuality_));
  // 1500 is written as "HD" and every other value as "Normal", which load reads back as 700.
  ini.set("Setup", "VideoQuality", videoQuality_ == 1500 ? "HD" : "Normal");
  // Any value that is neither first nor last is written as "mid".
  ini.set("Setup", "PlayAddType", playAddType_ == AddFirst ? "first" : playAddType_ == AddLast ? "last" : "mid");
  ini.set("Login", "AutoLogin", boolText(autoLogin_));
  ini.set("Setup", "AllowDuplication", boolText(allowDuplication_));
  ini.set("Setup", "ShowLyrics", boolText(showLyrics_));
  ini.set("Setup", "BackgroundType", std::to_string(backgroundType_));
  ini.set("Setup", "Transparency", std::to_string(transparency_));
  ini.set("Setup", "Download", downloadFolder_);
  ini.set("Setup", "UseAlbumNameAsFileName", boolText(useAlbumNameAsFileName_));
  ini.set("Setup", "UseCDNoAsFileName", boolText(useCDNoAsFileName_));
  ini.set("Setup", "UseArtistNameAsFileName", boolText(useArtistNameAsFileName_));
  ini.set("Setup", "UseTrackNoAsFileName", boolText(useTrackNoAsFileName_));
  ini.set("Setup", "CreateArtistFolder", boolText(createArtistFolder_));
  for (int i = 0; i < ShortcutCount; ++i) {
    const auto& k = shortcuts_[i];
    // A shortcut whose key is 0 is stored as "none".
    ini.set("Setup", kShortcutKeys[i], k.key == 0 ? "none" : shortcutText(k));
  }
  ini.set("EQ", "Mode", std::to_string(eqMode_));
  // Outside mode 1 the Preset key is not touched, so an older preset already in the file stays
  // there.
  if (eqMode_ == 1) {
    // Ten ints of at most 11 characters each, plus 9 commas, need 119 bytes, which fits.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", eqPreset_[0], eqPreset_[1], eqPreset_[2],
                  eqPreset_[3], eqPreset_[4], eqPreset_[5], eqPreset_[6], eqPreset_[7], eqPreset_[8],
                  eqPreset_[9]);
    ini.set("EQ", "Preset", buf);
  }
  ini.set("Setup", "CloseWindowAfterDN", boolText(closeWindowAfterDN_));
  ini.set("Setup", "OpenFolerAfterDN", boolText(openFolderAfterDN_));
  ini.set("PLAY", "Repeat", repeat_ == RepeatAll ? "all" : repeat_ == RepeatSingle ? "single" : "none");
  ini.set("PLAY", "Random", boolText(random_));
  ini.set("PLAY", "Volume", std::to_string(volume_));
  ini.set("PLAY", "Mute", boolText(mute_));
  ini.set("User", "NotShowTodayToLogin", std::to_string(notShowTodayToLogin_));
  ini.set("User", "NotShowTodayToPayment", std::to_string(notShowTodayToPayment_));
  // Every mode other than normal or mini is written as "small".
  ini.set("User", "LastMode", lastMode_ == ModeNormal ? "normal" : lastMode_ == ModeMini ? "mini" : "small");
  // Four ints and three commas need at most 47 bytes.
  char pos[64];
  std::snprintf(pos, sizeof pos, "%d,%d,%d,%d", lastPosition_[0], lastPosition_[1], lastPosition_[2],
                lastPosition_[3]);
  ini.set("User", "LastPosition", pos);
  ini.set("Service", "ApiHost", apiHost_);
  ini.set("Service", "WebHost", webHost_);
  ini.set("Service", "ImageHost", imageHost_);
  ini.set("Service", "DownloadHost", downloadHost_);
  ini.set("Service", "CAFile", caFile_);
  ini.set("Service", "SessionKeySecret", sessionKeySecret_);
  size_t slash = iniFile_.rfind('/');
  // The directory must exist before IniFile::write can create its temporary file there; the result
  // of makeDirs is not checked, and a failure shows up as a failed write.
  if (slash != std::string::npos) vexil::xdg::makeDirs(iniFile_.substr(0, slash), 0700);
  // When the write fails, the previous file is left unchanged.
  if (ini.write(iniFile_)) return true;
  vexil::log("Global::save cannot write %s", iniFile_.c_str());
  return false;
}
