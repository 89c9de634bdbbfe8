#pragma once
// Every user setting of the player, loaded from "zemyomusic.ini" at start-up, read and changed
// in memory by every part of the program and written back whole on save. Callers read and assign
// the fields directly; there is no change notification.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "vexil/singleton.h"

struct ShortcutKey {
  std::int32_t ctrl = 0;
  std::int32_t alt = 0;
  std::int32_t shift = 0;
  std::int32_t key = 0;  // virtual-key code, 0 = none
  std::string text;      // canonical text, empty when unset

  bool operator==(const ShortcutKey&) const = default;
};

// Parses one shortcut value as the settings file holds it ("ctrl+shift+N", "Space", "none", "").
// An empty value takes `fallback`.
ShortcutKey parseShortcut(const std::string& value, const std::string& fallback);
// The canonical text of a record: key name prefixed with "Shift + ", "Alt + ", "Ctrl + ".
std::string shortcutText(const ShortcutKey& k);

struct FontSpec {
  int height;
  int weight;
};

class Global {
public:
  enum Shortcut { PlayPause, Next, Prev, Prev5, Next5, VolumeUp, VolumeDown, ShortcutCount };
  enum Repeat { RepeatNone = 0, RepeatAll = 1, RepeatSingle = 2 };
  enum Mode { ModeNormal = 0, ModeMini = 1, ModeSmall = 2 };
  enum AddType { AddFirst = 1, AddLast = 2, AddMid = 3 };

  static Global& instance() { return vexil::singleton<Global>::instance(); }
  ~Global();

  // Reads the INI into the fields and creates the download folder. A missing or unreadable file
  // gives the defaults (with logging on when the file does not exist yet).
  void load(const std::string& iniFile, const std::string& documentsDir);
  // Writes every key again, atomically: on failure the old file stays as it was and false is
  // returned (the settings dialog tells the member; other callers have nothing better to do).
  bool save();
  const std::string& iniFile() const { return iniFile_; }
  bool loaded() const { return loaded_; }
  // For a program that only reads the settings (the monitor): it never writes them, not even
  // when it ends, because the player may have saved newer ones in the meantime.
  void setReadOnly() { readOnly_ = true; }

  // [Setup]
  bool showLoginAtStart_ = true;
  bool exitToTray_ = true;
  bool autoStart_ = false;
  bool showAlarm_ = true;
  // Also announce the playing song on the desktop's notification service while the window is hidden.
  bool desktopNotification_ = true;
  std::atomic<bool> useLog_{false};  // read by the log on every thread
  int audioQuality_ = 320;
  int videoQuality_ = 1500;
  int playAddType_ = AddLast;
  // [Login]
  bool autoLogin_ = false;
  // [Setup]
  bool allowDuplication_ = true;
  bool showLyrics_ = true;
  int backgroundType_ = 0;
  int transparency_ = 0;
  std::string downloadFolder_;
  bool useAlbumNameAsFileName_ = false;
  bool useCDNoAsFileName_ = false;
  bool useArtistNameAsFileName_ = false;
  bool useTrackNoAsFileName_ = false;
  bool createArtistFolder_ = false;
  std::array<ShortcutKey, ShortcutCount> shortcuts_{};
  // [EQ]
  int eqMode_ = 0;
  std::array<int, 10> eqPreset_{};
  int eqPrevMode_ = 0;  // not saved: the mode after loading, kept for the equaliser dialog
  // [Setup]
  bool closeWindowAfterDN_ = true;
  bool openFolderAfterDN_ = true;
  // [PLAY]
  int repeat_ = RepeatNone;
  bool random_ = false;
  int volume_ = 50;
  bool mute_ = false;
  // [User]
  int notShowTodayToLogin_ = 0;
  int notShowTodayToPayment_ = 0;
  int lastMode_ = ModeNormal;
  std::array<int, 4> lastPosition_{0, 0, 1080, 720};
  // [Service] — where the music service lives and how to trust and talk to it.
  std::string apiHost_ = "api.zemyomusic.kr";
  std::string webHost_ = "www.zemyomusic.kr";
  std::string imageHost_ = "image.zemyomusic.kr";
  std::string downloadHost_ = "down.zemyomusic.kr";
  std::string caFile_;          // extra CA certificate trusted beside the system store
  std::string sessionKeySecret_;  // key of the session-key cipher, shared with the service

  // The shared fonts: face and (height, weight) pairs the user interface creates its fonts from.
  static constexpr const char* kFontFace = "Noto Sans CJK KR";
  static constexpr std::array<FontSpec, 13> kFonts{{{13, 400}, {14, 400}, {14, 700}, {15, 400}, {15, 700},
                                                    {17, 400}, {17, 700}, {19, 400}, {19, 700}, {23, 400},
                                                    {23, 700}, {27, 400}, {27, 700}}};

  static constexpr std::array<const char*, ShortcutCount> kShortcutKeys{
      "ShortPlayPause", "ShortNext", "ShortPrev", "ShortPrev5", "ShortNext5", "ShortVolumeUp", "ShortVolumeDown"};
  static constexpr std::array<const char*, ShortcutCount> kShortcutDefaults{
      "Space", "Ctrl + Right", "Ctrl + Left", "Alt + Left", "Alt + Right", "Ctrl + Up", "Ctrl + Down"};

private:
  std::string iniFile_;
  bool loaded_ = false;
  bool readOnly_ = false;
};
