// Where the window opens and which key press is which shortcut: the rules without a screen.
#include <gtest/gtest.h>

#include "app/player/key_codes.h"
#include "app/player/window_placement.h"

namespace {

TEST(Placement, StoredRectanglesOpenByTheModeRules) {
  // The screen test treats a single 1920x1080 monitor at the origin as the only screen, so a
  // stored corner at x 3000 or 5000 is off-screen and those cases expect the window at (0, 0).
  const auto onScreen = [](const QPoint& p) { return QRect(0, 0, 1920, 1080).contains(p); };
  struct Case {
    const char* what;
    int mode;
    // The stored values are x, y, width and height in that order; the expected rectangles keep the
    // first two as the corner when it is on screen.
    std::array<int, 4> stored;
    bool lyrics;
    QRect expected;
  } cases[] = {
      {"normal too small grows", 0, {100, 50, 800, 500}, true, QRect(100, 50, 1080, 660)},
      {"normal kept", 0, {10, 20, 1300, 900}, true, QRect(10, 20, 1300, 900)},
      {"monitor gone", 0, {3000, 200, 1200, 800}, true, QRect(0, 0, 1200, 800)},
      {"no stored corner", 0, {-1, -1, 1200, 800}, true, QRect(0, 0, 1080, 720)},
      {"mini with lyrics", 1, {40, 40, 1200, 800}, true, QRect(40, 40, 300, 300)},
      {"mini without lyrics", 1, {40, 40, 1200, 800}, false, QRect(40, 40, 300, 260)},
      {"small keeps its height", 2, {40, 40, 300, 700}, true, QRect(40, 40, 300, 700)},
      {"small without a stored corner", 2, {-5000, 40, 300, 700}, true, QRect(0, 0, 300, 640)},
      {"small on a lost monitor", 2, {5000, 40, 300, 700}, true, QRect(0, 0, 300, 700)},
  };
  for (const auto& c : cases) {
    const auto p = player::placeAtStart(c.mode, c.stored, c.lyrics, onScreen);
    EXPECT_EQ(p.geometry, c.expected) << c.what;
  }
  // A compact mode still returns to the default normal size.
  EXPECT_EQ(player::placeAtStart(1, {40, 40, 300, 300}, true, onScreen).normalSize, QSize(1080, 720));
}

// The records start from the defaults; VolumeUp and VolumeDown are then replaced with "5" and
// "Ctrl + /", so the keypad cases check that number-pad keys match the same records as the main
// keys.
TEST(Shortcuts, KeysMatchTheRecordsWithTheirModifiers) {
  std::array<ShortcutKey, Global::ShortcutCount> records{};
  for (int i = 0; i < Global::ShortcutCount; ++i)
    records[size_t(i)] = parseShortcut("", Global::kShortcutDefaults[size_t(i)]);
  records[Global::VolumeUp] = parseShortcut("5", "");
  records[Global::VolumeDown] = parseShortcut("Ctrl + /", "");
  struct Case {
    // With keypad set, the Qt key goes through virtualKeyOf before matching; Ctrl, Alt and Shift
    // must all agree with the record.
    int qtKey;
    bool keypad, ctrl, alt, shift;
    int expected;
  } cases[] = {
      {Qt::Key_Space, false, false, false, false, Global::PlayPause},
      {Qt::Key_Right, false, true, false, false, Global::Next},
      {Qt::Key_Right, false, true, false, true, -1},  // an extra Shift is another key
      {Qt::Key_Left, false, false, true, false, Global::Prev5},
      {Qt::Key_5, true, false, false, false, Global::VolumeUp},  // number-pad 5 is "5"
      {Qt::Key_5, false, false, false, false, Global::VolumeUp},
      {Qt::Key_Slash, true, true, false, false, Global::VolumeDown},  // number-pad "/" is "/"
      {Qt::Key_Shift, false, false, false, true, -1},
  };
  // A result of -1 means no record matched, as for the extra Shift or a lone Shift press.
  for (const auto& c : cases)
    EXPECT_EQ(player::matchShortcut(records, player::virtualKeyOf(c.qtKey, c.keypad), c.ctrl, c.alt, c.shift),
              c.expected)
        << c.qtKey << (c.keypad ? " keypad" : "");
}

}  // namespace
