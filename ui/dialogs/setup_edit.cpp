/*
 * Turns a key press into a stored shortcut. keyPressEvent asks nameKey for the key's name and
 * code, adds the held Ctrl, Alt and Shift, stores the result through setShortcut and emits changed
 * with the edit's number. Only captured keys ever reach the text, because the edit is read-only
 * and input-method composition is refused.
 */
#include "ui/dialogs/setup_edit.h"

#include <QKeyEvent>

#include "ui/dialogs/look.h"

CSetupEdit::CSetupEdit(int number, QWidget* parent) : QLineEdit(parent), number_(number) {
  setReadOnly(true);  // typed text never lands here; only captured keys do
  setAttribute(Qt::WA_InputMethodEnabled, false);  // alphanumeric input, never composition
  setAlignment(Qt::AlignCenter);
  setFont(look::regular());
  setContextMenuPolicy(Qt::NoContextMenu);
}

// Stores and shows the key without emitting changed, so only presses by the member notify the
// page.
void CSetupEdit::setShortcut(const ShortcutKey& key) {
  key_ = key;
  setText(QString::fromStdString(key.text));
}

// The keypad branch runs first so that keypad keys get their own codes. Keypad 5 gives "5" with 96
// + 5 = 101, while the 5 on the main row falls through to the digit test below and keeps code 53.
// Keypad keys not listed here fall through to the shared table.
CSetupEdit::Named CSetupEdit::nameKey(int k, Qt::KeyboardModifiers m) {
  const bool keypad = m & Qt::KeypadModifier;
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return {QString(QChar(u'0' + (k - Qt::Key_0))), 96 + (k - Qt::Key_0)};
    if (k == Qt::Key_Asterisk) return {QStringLiteral("*"), 106};
    if (k == Qt::Key_Plus) return {QStringLiteral("Plus"), 107};
    if (k == Qt::Key_Minus) return {QStringLiteral("Minus"), 109};
    if (k == Qt::Key_Period) return {QStringLiteral("."), 110};
    if (k == Qt::Key_Slash) return {QStringLiteral("/"), 111};
  }
  switch (k) {
    case Qt::Key_Backspace: return {QStringLiteral("Back"), 8};
    case Qt::Key_Space: return {QStringLiteral("Space"), 32};
    case Qt::Key_Left: return {QStringLiteral("Left"), 37};
    case Qt::Key_Up: return {QStringLiteral("Up"), 38};
    case Qt::Key_Right: return {QStringLiteral("Right"), 39};
    case Qt::Key_Down: return {QStringLiteral("Down"), 40};
    // A key and its shifted symbol share one entry. Shift with ; arrives as Key_Colon, is named
    // ";" with code 186, and keyPressEvent then adds the Shift prefix.
    case Qt::Key_Period: case Qt::Key_Greater: return {QStringLiteral("."), 190};
    case Qt::Key_Slash: case Qt::Key_Question: return {QStringLiteral("/"), 191};
    case Qt::Key_Semicolon: case Qt::Key_Colon: return {QStringLiteral(";"), 186};
    case Qt::Key_Equal: case Qt::Key_Plus: return {QStringLiteral("="), 187};
    case Qt::Key_Comma: case Qt::Key_Less: return {QStringLiteral(","), 188};
    case Qt::Key_Minus: case Qt::Key_Underscore: return {QStringLiteral("-"), 189};
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return {QStringLiteral("`"), 192};
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return {QStringLiteral("["), 219};
    case Qt::Key_Backslash: case Qt::Key_Bar: return {QStringLiteral("\\"), 220};
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return {QStringLiteral("]"), 221};
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return {QStringLiteral("'"), 222};
    default: break;
  }
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return {QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1), 112 + (k - Qt::Key_F1)};
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return {QString(QChar(u'A' + (k - Qt::Key_A))), k};
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return {QString(QChar(u'0' + (k - Qt::Key_0))), k};
  // Shift turns the digit row into symbols; the key is still the digit.
  static const QString shifted = QStringLiteral(")!@#$%^&*(");
  // Qt reports shifted digits by their symbol, so Shift + 1 arrives as '!', which is found at
  // index 1 and named "1" with code '1'. The bound keeps Qt's large non-character key values, such
  // as a modifier pressed alone, away from QChar, so they end in the empty result.
  if (k < 128) {
    const int digit = static_cast<int>(shifted.indexOf(QChar(k)));
    if (digit >= 0) return {QString(QChar(u'0' + digit)), '0' + digit};
  }
  return {};
}

void CSetupEdit::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Enter is swallowed here: it neither becomes a shortcut nor reaches QLineEdit's own handling.
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return;
  if (k == Qt::Key_Delete) {
    setShortcut({});
    emit changed(number_);
    return;
  }
  if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {  // keyboard users still leave the edit
    QLineEdit::keyPressEvent(e);
    return;
  }
  const Named named = nameKey(k, e->modifiers());
  if (named.name.isEmpty()) return;  // a modifier alone, or a key that cannot be a shortcut
  const Qt::KeyboardModifiers m = e->modifiers();
  ShortcutKey key;
  key.key = named.code;
  key.shift = (m & Qt::ShiftModifier) ? 1 : 0;
  key.alt = (m & Qt::AltModifier) ? 1 : 0;
  key.ctrl = (m & Qt::ControlModifier) ? 1 : 0;
  QString text = named.name;
  // The prefixes are added innermost first, so the text always reads Ctrl, Alt, Shift, then the
  // key. For example, Ctrl and Shift held with Right gives "Ctrl + Shift + Right" with code 39.
  if (key.shift) text = "Shift + " + text;
  if (key.alt) text = "Alt + " + text;
  if (key.ctrl) text = "Ctrl + " + text;
  key.text = text.toStdString();
  setShortcut(key);
  emit changed(number_);
}

void CSetupEdit::inputMethodEvent(QInputMethodEvent* e) { e->ignore(); }
