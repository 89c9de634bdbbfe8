/*
 * Turns Qt key codes into the virtual-key numbers that the shortcut settings store, then looks a
 * pressed key up among the shortcut records. The event overload supplies the keypad flag, and
 * matchShortcut takes the resulting code with the modifier states.
 */
#include "app/player/key_codes.h"

#include <QKeyEvent>

namespace player {

// Letters, digits and F1–F12 map by offset from the first key of their run: Qt::Key_C gives 'A' +
// 2, and F12 gives 112 + 11 = 123. Only minus and plus depend on the keypad flag. Any key not
// listed gives 0.
int virtualKeyOf(int key, bool keypad) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Space: return 32;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_QuoteLeft: return 192;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    case Qt::Key_Plus: return keypad ? 107 : 187;  // Shift + "=" on the main block
    case Qt::Key_Equal: return 187;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Apostrophe: return 222;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return 190;
    case Qt::Key_Slash: return 191;
    case Qt::Key_Asterisk: return 106;
    default: return 0;
  }
}

// The keypad flag comes from the event's modifiers, so a keypad minus yields 109 and the
// main-block minus 189.
int virtualKeyOf(const QKeyEvent& e) { return virtualKeyOf(e.key(), e.modifiers() & Qt::KeypadModifier); }

int matchShortcut(const std::array<ShortcutKey, Global::ShortcutCount>& records, int vk, bool ctrl, bool alt,
                  bool shift) {
  // A code of 0 returns -1 at once, so a record holding key 0 can never match.
  if (vk == 0) return -1;
  // Modifiers must match exactly: a ctrl-only record does not match ctrl+shift. When records
  // repeat a combination, the lowest index wins.
  for (int i = 0; i < Global::ShortcutCount; ++i) {
    const ShortcutKey& k = records[size_t(i)];
    if (k.key == vk && bool(k.ctrl) == ctrl && bool(k.alt) == alt && bool(k.shift) == shift) return i;
  }
  return -1;
}

}  // namespace player
