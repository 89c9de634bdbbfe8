#pragma once
// The player's menus with their rows and command numbers: the main menu (also the tray menu),
// the song menu of a list row, and the small selector menus of the play list (add, sync, sort).
// Each is built at the moment it opens, so checks, enabled rows and shortcut texts are current.
#include <QString>
#include <QStringList>
#include <array>

#include "ui/menus/popup_menu.h"

namespace ui::menus {

struct MainMenuState {
  bool signedIn = false;
  bool onTop = false;
  int mode = 0;  // 0 normal, 1 mini, 2 small
  bool maximised = false;
  bool minimised = false;  // the tray greys what does not apply to a minimised window
  bool shuffle = false;
  int repeat = 0;  // 0 none, 1 all, 2 single
  std::array<QString, 7> shortcutTexts;  // play/pause, next, previous, back 5 s, forward 5 s, volume up, down
};

PopupMenu* buildMainMenu(const MainMenuState& state, QWidget* parent);

struct SongMenuState {
  bool hasMediaId = false;
  bool signedIn = false;
  bool lyricsShown = false;
};
// firstCommand 1201 for the play list's row menu, 1251 for the window's song menu.
PopupMenu* buildSongMenu(int firstCommand, const SongMenuState& state, QWidget* parent);

// The video list's row menu: 1351 "곡 정보", 1352 "앨범 정보", 1353 "아티스트 정보", 1354 "삭제".
inline constexpr int kVideoMenuFirst = 1351;
PopupMenu* buildVideoMenu(bool hasMediaId, QWidget* parent);

PopupMenu* buildAddMenu(QWidget* parent);   // 1101 files, 1102 folder
PopupMenu* buildSyncMenu(QWidget* parent);  // 1103 save, 1104 load
// 1105.. for the labels of sort keys 1.., the current key in bold.
PopupMenu* buildSortMenu(const QStringList& labels, int currentKey, QWidget* parent);

}  // namespace ui::menus
