#pragma once
// The keyboard shortcuts of the settings are kept as Windows virtual-key codes (the settings file
// is shared with that format). These turn a Qt key press into such a code and find the shortcut
// record it matches. Number-pad digits count as the digits, the number-pad "*", "." and "/" as
// those characters.
#include <array>

#include "settings/global.h"

class QKeyEvent;

namespace player {

// The virtual-key code of a Qt key (with the keypad flag), 0 when the key has none.
int virtualKeyOf(int qtKey, bool keypad);
int virtualKeyOf(const QKeyEvent& event);

// The index (Global::Shortcut) of the first record matching the key and the modifier states,
// or -1.
int matchShortcut(const std::array<ShortcutKey, Global::ShortcutCount>& records, int virtualKey, bool ctrl, bool alt,
                  bool shift);

}  // namespace player
