/*
 * Converts keyboard shortcuts between text and ShortcutKey. parseShortcut trims the value and uses
 * the fallback when it is empty. It splits the text at '+', sets a flag for each modifier word and
 * takes the key from the name table, or else from the token's first character. It then rebuilds
 * the text through shortcutText, which writes Ctrl, Alt and Shift in that order before the name
 * keyName gives the key.
 */
#include <algorithm>
#include <cctype>
#include <map>

#include "settings/global.h"
#include "vexil/text.h"

namespace {

using vexil::trim;

// Built once on first call and shared; looked up with upper-cased tokens.
const std::map<std::string, int>& tokenKeys() {
  static const std::map<std::string, int> keys = {
      {"SPACE", 32}, {"`", 192},    {"-", 189},     {"=", 187},    {"[", 219},   {"]", 221},
      {"\\", 220},   {";", 186},    {"'", 222},     {",", 188},    {".", 190},   {"/", 191},
      {"BACK", 8},   {"LEFT", 37},  {"RIGHT", 39},  {"UP", 38},    {"DOWN", 40}, {"MINUS", 109},
      {"PLUS", 107}, {"F1", 112},   {"F2", 113},    {"F3", 114},   {"F4", 115},  {"F5", 116},
      {"F6", 117},   {"F7", 118},   {"F8", 119},    {"F9", 120},   {"F10", 121}, {"F11", 122},
      {"F12", 123}};
  return keys;
}

std::string keyName(int key) {
  switch (key) {
    case 8: return "Back";
    case 32: return "Space";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 107: return "Plus";
    case 109: return "Minus";
    case 192: return "`";
    case 189: return "-";
    case 187: return "=";
    case 219: return "[";
    case 221: return "]";
    case 220: return "\\";
    case 186: return ";";
    case 222: return "'";
    case 188: return ",";
    case 190: return ".";
    case 191: return "/";
    default: break;
  }
  // Function keys follow the table's numbering: 112 gives "F" + 1 = "F1", 123 gives "F12".
  if (key >= 112 && key <= 123) return "F" + std::to_string(key - 111);
  // Number-pad keys carry the names of their characters, so a captured one is never saved empty.
  if (key >= 96 && key <= 105) return std::string(1, static_cast<char>('0' + key - 96));
  if (key == 106) return "*";
  if (key == 110) return ".";
  if (key == 111) return "/";
  // Letter and digit keys use their own character code, so 78 gives "N".
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  // Any other code has no name and yields an empty text.
  return {};
}

}  // namespace

std::string shortcutText(const ShortcutKey& k) {
  // A shortcut without a key has no text, even when modifier flags are set.
  if (k.key == 0) return {};
  std::string text = keyName(k.key);
  // Each modifier is put in front of the text so far, so Ctrl ends up first: shift and ctrl with
  // key 116 give "Ctrl + Shift + F5".
  if (k.shift) text = "Shift + " + text;
  if (k.alt) text = "Alt + " + text;
  if (k.ctrl) text = "Ctrl + " + text;
  return text;
}

ShortcutKey parseShortcut(const std::string& value, const std::string& fallback) {
  std::string text = trim(value);
  if (text.empty()) text = fallback;
  ShortcutKey k;
  // Only this exact lower-case text gives the empty shortcut; the check runs before upper-casing.
  if (text == "none") return k;
  // At most four tokens: three modifiers and the key.
  size_t pos = 0;
  for (int n = 0; n < 4 && pos <= text.size(); ++n) {
    size_t plus = text.find('+', pos);
    // A lone "+" after a separator ("Ctrl + +") is the key itself, not another separator.
    std::string token = trim(text.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos));
    // Past the last '+', pos goes one beyond the end, so the final token is read once and the loop
    // then stops.
    pos = plus == std::string::npos ? text.size() + 1 : plus + 1;
    if (token.empty()) continue;
    // Letters are taken upper-case so a hand-written "ctrl+n" means the N key.
    token = vexil::toUpper(token);
    if (token == "CTRL") k.ctrl = 1;
    else if (token == "ALT") k.alt = 1;
    else if (token == "SHIFT") k.shift = 1;
    else {
      auto it = tokenKeys().find(token);
      // A token not in the table takes its first byte as the key: "ctrl+n" gives 78.
      k.key = it != tokenKeys().end() ? it->second : static_cast<unsigned char>(token[0]);
    }
  }
  // The text is rebuilt from the fields, so "shift+ctrl+f5" is kept as "Ctrl + Shift + F5".
  k.text = shortcutText(k);
  return k;
}
