/*
 * Keeps one palette for the whole skin, blends two colours channel by channel, and fills the
 * shared style sheet's placeholders with palette colours and two blends of white over the panel
 * colour.
 */
#include "ui/skin/palette.h"

namespace ui::skin {

// A function-local static is built on the first call, and every later caller gets that same
// instance.
const Palette& palette() {
  static const Palette p;
  return p;
}

QColor mix(const QColor& a, const QColor& b, int percent) {
  // Integer division truncates, so mixing white (255) over a channel of 0x20 (32) at 20 per cent
  // gives (32 × 80 + 255 × 20) / 100 = 76. Alpha is not read, and the result is opaque.
  auto ch = [percent](int ca, int cb) { return (cb * (100 - percent) + ca * percent) / 100; };
  return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
}

QString styleSheet() {
  const Palette& p = palette();
  auto c = [](const QColor& q) { return q.name(); };
  return QStringLiteral(
             "QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 3px; }"
             "QScrollBar:vertical { background: transparent; width: 11px; margin: 0; }"
             "QScrollBar::handle:vertical { background: %4; min-height: 50px; margin: 0 3px; border-radius: 2px; }"
             "QScrollBar::handle:vertical:hover { background: %5; margin: 0; border-radius: 5px; }"
             "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
             "QMenu { color: %1; background: %6; border: 1px solid %3; padding: 4px 0; }"
             "QMenu::item { padding: 6px 28px 6px 14px; }"
             "QMenu::item:selected { background: %7; }"
             "QMenu::item:disabled { color: %8; }"
             "QMenu::separator { height: 1px; background: %3; margin: 4px 1px; }")
      .arg(c(p.text), c(p.raised), c(p.frame), c(mix(Qt::white, p.panel, 20)), c(mix(Qt::white, p.panel, 35)),
           c(p.menuBody), c(p.menuHighlight), c(p.textDisabled));
}

}  // namespace ui::skin
