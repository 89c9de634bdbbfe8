/*
 * A skinned line edit that tracks whether an input method is mid-composition and reports when it
 * loses the focus.
 */
#include "ui/widgets/skin_edit.h"

#include <QFocusEvent>
#include <QInputMethodEvent>

#include "ui/skin/palette.h"

namespace ui {

SkinEdit::SkinEdit(QWidget* parent) : QLineEdit(parent) {
  const auto& p = skin::palette();
  // Accent (%4) serves both the selection and the focused border.
  setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
                               " padding: 3px 8px; selection-background-color: %4; }"
                               "QLineEdit:focus { border-color: %4; }"
                               "QLineEdit:disabled { color: %5; }")
                    .arg(p.text.name(), p.raised.name(), p.frame.name(), p.accent.name(), p.textDisabled.name()));
  QPalette pal = palette();
  // The hint colour goes through the palette, next to the style sheet.
  pal.setColor(QPalette::PlaceholderText, p.textDim);
  setPalette(pal);
}

void SkinEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Reset after the base handler and before the signal, so owners reacting to focusLost read
  // composing() as false.
  composing_ = false;
  emit focusLost();
}

void SkinEdit::inputMethodEvent(QInputMethodEvent* e) {
  // Set before the base call, so code reacting to the text change inside it sees the new flag.
  composing_ = !e->preeditString().isEmpty();
  QLineEdit::inputMethodEvent(e);
}

}  // namespace ui
