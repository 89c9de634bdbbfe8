/*
 * Builds each of the player's pop-up menus fresh from a state snapshot, so the returned PopupMenu
 * already carries current checks, disabled rows and shortcut texts. Each builder creates its rows
 * with fixed command numbers under the given parent. It then applies checks and enabled states by
 * looking those numbers up, so these calls must follow the rows they address. The caller reads the
 * chosen number from the menu's command signal.
 */
#include "ui/menus/player_menus.h"


namespace ui::menus {

PopupMenu* buildMainMenu(const MainMenuState& s, QWidget* parent) {
  auto* m = new PopupMenu(30, 180, parent);
  m->addCommand(1001, QStringLiteral("항상 위(&T)"));
  m->setChecked(1001, s.onTop);
  auto* mode = m->addSubmenu(1002, QStringLiteral("모드 선택(&M)"), 180);
  mode->addCommand(1020, QStringLiteral("기본모드"));
  mode->addCommand(1021, QStringLiteral("전체모드"));
  mode->addCommand(1022, QStringLiteral("분리모드"));
  // Mini and small modes (1 or 2) tick 분리모드. Otherwise exactly one of 전체모드 and 기본모드 is ticked,
  // chosen by maximised.
  const bool compact = s.mode == 1 || s.mode == 2;
  mode->setChecked(1022, compact);
  mode->setChecked(1021, !compact && s.maximised);
  mode->setChecked(1020, !compact && !s.maximised);
  auto* play = m->addSubmenu(1003, QStringLiteral("재생(&P)"), 270);
  const char* playRows[] = {"재생/일시정지", "다음 곡", "이전 곡", "5초 앞으로", "5초 뒤로", "볼륨 크게", "볼륨 작게"};
  // The shortcut records are kept in the order play/pause, next, previous, back 5, forward 5 ...
  const int shortcutOf[] = {0, 1, 2, 4, 3, 5, 6};
  // Rows get commands 1023..1029 in display order, and row i shows shortcutTexts[shortcutOf[i]].
  // So row 3, "5초 앞으로", shows shortcutTexts[4], and row 4, "5초 뒤로", shows shortcutTexts[3].
  for (int i = 0; i < 7; ++i)
    play->addCommand(1023 + i, QString::fromUtf8(playRows[i]), s.shortcutTexts[size_t(shortcutOf[i])]);
  play->addSeparator();
  play->addCommand(1030, QStringLiteral("랜덤 재생(&R)"));
  play->setChecked(1030, s.shuffle);
  play->addCommand(1031, QStringLiteral("전체 반복(&A)"));
  // Repeat is a single value, so at most one of the two repeat rows is ticked; repeat 0 ticks
  // neither.
  play->setChecked(1031, s.repeat == 1);
  play->addCommand(1032, QStringLiteral("한곡 반복(&O)"));
  play->setChecked(1032, s.repeat == 2);
  play->addCommand(1033, QStringLiteral("이퀄라이저(&E)"));
  m->addCommand(1004, QStringLiteral("받은 폴더 열기(&F)"));
  m->addCommand(1005, QStringLiteral("장바구니(&W)"));
  m->addSeparator();
  m->addCommand(1006, QStringLiteral("환경설정(&C)"));
  m->addCommand(1007, QStringLiteral("플레이어 화면 설정"));
  auto* info = m->addSubmenu(1008, QStringLiteral("플레이어 정보(&B)"), 180);
  info->addCommand(1034, QStringLiteral("버전 정보"));
  info->addCommand(1035, QStringLiteral("저작권 정보"));
  m->addCommand(1009, QStringLiteral("플레이어 안내(&H)"));
  m->addSeparator();
  auto* help = m->addSubmenu(1010, QStringLiteral("고객센터"), 180);
  help->addCommand(1036, QStringLiteral("도움말"));
  help->addCommand(1037, QStringLiteral("1:1문의하기"));
  help->addCommand(1038, QStringLiteral("사용 로그 보내기"));
  m->addCommand(1011, QStringLiteral("제묘 이용약관"));
  m->addCommand(1012, s.signedIn ? QStringLiteral("로그아웃(&L)") : QStringLiteral("로그인(&L)"));
  m->addCommand(1013, QStringLiteral("플레이어 종료(&X)"));
  // setEnabledCommand searches submenus, which is how 1020–1022 inside the mode submenu are greyed
  // from the top menu.
  if (s.minimised)
    for (int c : {1001, 1020, 1021, 1022, 1007}) m->setEnabledCommand(c, false);
  return m;
}

// The same eight rows serve two places, offset by first: with 1201, 곡 정보 is 1201 and the lyrics
// toggle is 1208.
PopupMenu* buildSongMenu(int first, const SongMenuState& s, QWidget* parent) {
  auto* m = new PopupMenu(30, 150, parent);
  m->addCommand(first + 0, QStringLiteral("곡 정보"));
  m->addCommand(first + 1, QStringLiteral("앨범 정보"));
  m->addCommand(first + 2, QStringLiteral("아티스트 정보"));
  m->addSeparator();
  m->addCommand(first + 3, QStringLiteral("담기"));
  m->addCommand(first + 4, QStringLiteral("다운"));
  m->addCommand(first + 5, QStringLiteral("삭제"));
  m->addSeparator();
  m->addCommand(first + 6, QStringLiteral("공유"));
  m->addSeparator();
  m->addCommand(first + 7, s.lyricsShown ? QStringLiteral("실시간 가사 OFF") : QStringLiteral("실시간 가사 ON"));
  // The information and sharing rows need a media id, and 담기 needs a signed-in member. 다운, 삭제 and
  // the lyrics toggle stay enabled.
  for (int c : {0, 1, 2, 6}) m->setEnabledCommand(first + c, s.hasMediaId);
  m->setEnabledCommand(first + 3, s.signedIn);
  return m;
}

PopupMenu* buildVideoMenu(bool hasMediaId, QWidget* parent) {
  auto* m = new PopupMenu(30, 150, parent);
  m->addCommand(kVideoMenuFirst + 0, QStringLiteral("곡 정보"));
  m->addCommand(kVideoMenuFirst + 1, QStringLiteral("앨범 정보"));
  m->addCommand(kVideoMenuFirst + 2, QStringLiteral("아티스트 정보"));
  m->addSeparator();
  m->addCommand(kVideoMenuFirst + 3, QStringLiteral("삭제"));
  for (int c : {0, 1, 2}) m->setEnabledCommand(kVideoMenuFirst + c, hasMediaId);
  return m;
}

PopupMenu* buildAddMenu(QWidget* parent) {
  auto* m = new PopupMenu(30, 80, parent);
  m->addCommand(1101, QStringLiteral("파일"));
  m->addCommand(1102, QStringLiteral("폴더"));
  return m;
}

PopupMenu* buildSyncMenu(QWidget* parent) {
  auto* m = new PopupMenu(24, 123, parent);
  m->addCommand(1103, QStringLiteral("재생목록 저장"));
  m->addCommand(1104, QStringLiteral("재생목록 불러오기"));
  return m;
}

PopupMenu* buildSortMenu(const QStringList& labels, int currentKey, QWidget* parent) {
  auto* m = new PopupMenu(24, 112, parent);
  // Sort key k becomes command 1104 + k. With three labels the rows are 1105..1107, and currentKey
  // 2 bolds 1106. A currentKey outside 1..size bolds nothing.
  for (int k = 1; k <= labels.size(); ++k) m->addCommand(1104 + k, labels[k - 1]);
  m->setSelected(1104 + currentKey);
  return m;
}

}  // namespace ui::menus
