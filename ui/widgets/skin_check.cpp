/*
 * Draws a skinned check box: paintCheckBox paints the 14-pixel box alone, and SkinCheck places it
 * at the left of its caption and adds a focus square. The widget keeps hover from enter and leave
 * events; checking and toggling come from QAbstractButton after setCheckable.
 */
#include "ui/widgets/skin_check.h"

#include <QPainter>

#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"

namespace ui {

void paintCheckBox(QPainter& g, const QRectF& box, bool checked, bool hovered, bool enabled) {
  const auto& p = skin::palette();
  // Saving and restoring the painter leaves callers such as list rows with their own pen, brush
  // and hints.
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
  if (checked) {
    g.setPen(Qt::NoPen);
    g.setBrush(enabled ? (hovered ? p.accentHover : p.accent) : p.textDisabled);
    g.drawRoundedRect(r, 3, 3);
    // The tick is drawn 1 pixel inside the filled square.
    skin::paintGlyph(g, skin::Glyph::Check, r.adjusted(1, 1, -1, -1), Qt::white);
  } else {
    g.setPen(QPen(enabled ? (hovered ? p.text : p.textDim) : p.textDisabled, 1.2));
    g.setBrush(Qt::NoBrush);
    g.drawRoundedRect(r, 3, 3);
  }
  g.restore();
}

SkinCheck::SkinCheck(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setText(caption);
  setAccessibleName(caption);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

QSize SkinCheck::sizeHint() const {
  const int textW = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 6;
  // The box starts at x = 1 and the caption 6 pixels after it; e.g. a 50-pixel caption gives 14 +
  // 56 + 2 = 72.
  return {14 + textW + 2, std::max(18, fontMetrics().height())};
}

void SkinCheck::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void SkinCheck::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void SkinCheck::paintEvent(QPaintEvent*) {
  const auto& p = skin::palette();
  QPainter g(this);
  // Vertically centred: in an 18-pixel-high widget the box top is at 2.
  const QRectF box(1, (height() - 14) / 2.0, 14, 14);
  paintCheckBox(g, box, isChecked(), hovered_, isEnabled());
  if (!text().isEmpty()) {
    g.setPen(isEnabled() ? p.text : p.textDisabled);
    g.drawText(QRectF(box.right() + 6, 0, width() - box.right() - 6, height()), Qt::AlignVCenter | Qt::TextSingleLine,
               text());
  }
  if (hasFocus()) {
    g.setPen(QPen(p.accent, 1));
    g.setBrush(Qt::NoBrush);
    // The focus square lies 2 pixels outside the box.
    g.drawRect(box.adjusted(-2, -2, 2, 2));
  }
}

}  // namespace ui
