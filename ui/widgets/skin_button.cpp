/*
 * Draws one skinned push button in four looks (icon, text, primary, link), keeping its own hover
 * flag from enter and leave events instead of Qt's hover attribute. state() folds fixed, pressed
 * and hovered into one number, and paintEvent picks the body, border, text and glyph colours from
 * that number, the look and the enabled flag. Setters store a value and schedule a repaint; only
 * setSecondText also asks for a new layout, since sizeHint depends on it.
 */
#include "ui/widgets/skin_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "ui/skin/palette.h"

namespace ui {



SkinButton::SkinButton(QWidget* parent) : QAbstractButton(parent) { init(); }

SkinButton::SkinButton(skin::Glyph glyph, const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
  init();
  glyph_ = glyph;
  setAccessibleName(accessibleName);
  setToolTip(accessibleName);
}

SkinButton::SkinButton(const QString& caption, Look look, QWidget* parent) : QAbstractButton(parent) {
  init();
  look_ = look;
  setText(caption);
}

// Qt's hover tracking is turned off because enterEvent and leaveEvent keep hovered_ themselves;
// the glyph colour starts as the dim text colour until setGlyphColor changes it.
void SkinButton::init() {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover, false);
  glyphColor_ = skin::palette().textDim;
}

void SkinButton::setLook(Look look) {
  look_ = look;
  update();
}

void SkinButton::setGlyph(skin::Glyph glyph) {
  // Skips the repaint when the glyph does not change.
  if (glyph_ == glyph) return;
  glyph_ = glyph;
  update();
}

void SkinButton::setGlyphColor(const QColor& color) {
  glyphColor_ = color;
  update();
}

void SkinButton::setSecondText(const QString& text, const QFont& font) {
  secondText_ = text;
  secondFont_ = font;
  // The second text widens sizeHint, so the layout must be asked again.
  updateGeometry();
  update();
}

void SkinButton::setDanger(bool on) {
  danger_ = on;
  update();
}

void SkinButton::setFixed(bool fixed) {
  if (fixed_ == fixed) return;
  fixed_ = fixed;
  update();
}

int SkinButton::state() const {
  // The order sets precedence: fixed wins over pressed, pressed over hover, so a fixed button
  // ignores the mouse.
  if (fixed_) return 3;
  if (isDown()) return 1;
  if (hovered_) return 2;
  return 0;
}

QSize SkinButton::sizeHint() const {
  // Worked width: a 40-pixel caption with a glyph gives 40 + 24 + 20 = 84; a 30-pixel caption
  // alone gives 54, raised to the 72 minimum unless the look is Link. Height is the font height
  // plus 12, at least 28.
  if (look_ == Look::Icon && text().isEmpty()) return {30, 30};
  const QFontMetrics fm(font());
  int w = fm.horizontalAdvance(text()) + 24;
  if (!secondText_.isEmpty()) w += QFontMetrics(secondFont_).horizontalAdvance(secondText_) + 4;
  if (glyph_) w += 20;
  return {std::max(w, look_ == Look::Link ? 0 : 72), std::max(fm.height() + 12, 28)};
}

void SkinButton::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void SkinButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void SkinButton::paintEvent(QPaintEvent*) {
  const auto& p = skin::palette();
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing, true);
  // Half-pixel inset puts a 1-pixel pen on pixel centres so the frame stays sharp.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const int st = state();
  const bool enabled = isEnabled();

  QColor body = Qt::transparent, border = Qt::transparent;
  QColor fg = enabled ? p.text : p.textDisabled;
  switch (look_) {
    case Look::Icon:
      if (enabled && st == 1) body = danger_ ? p.danger.darker(120) : p.menuHighlight.darker(115);
      else if (enabled && st == 2) body = danger_ ? p.danger : p.menuHighlight;
      break;
    case Look::Text:
      body = !enabled ? p.panel : st == 1 ? p.raised.darker(115) : st == 2 ? p.menuHighlight : p.raised;
      border = st == 2 && enabled ? p.accent : p.frame;
      break;
    case Look::Primary:
      body = !enabled ? p.raised : st == 1 ? p.accentPressed : st == 2 ? p.accentHover : p.accent;
      fg = enabled ? QColor(Qt::white) : p.textDisabled;
      break;
    case Look::Link:
      fg = !enabled ? p.textDisabled : st == 1 || st == 2 ? p.text : p.textDim;
      break;
  }
  // Link, and Icon while neither hovered nor pressed, leave both colours transparent, so no body
  // is drawn at all.
  if (body.alpha() || border.alpha()) {
    g.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    g.setBrush(body);
    g.drawRoundedRect(r, 4, 4);
  }

  QRectF content = QRectF(rect()).adjusted(6, 2, -6, -2);
  if (glyph_) {
    // Glyph colour: disabled grey first, then accent when fixed, the owner's colour when normal,
    // text colour when pressed or hovered; a hovered danger button turns it white and Primary
    // always uses its own foreground.
    QColor gc = !enabled ? p.textDisabled : fixed_ ? p.accent : st == 0 ? glyphColor_ : p.text;
    if (danger_ && st == 2) gc = Qt::white;
    if (look_ == Look::Primary) gc = fg;
    // Without a set size the glyph takes 60 % of the smaller side, e.g. 18 pixels in a 30 × 30
    // button.
    const qreal side = glyphSize_ > 0 ? glyphSize_ : std::min(width(), height()) * 0.6;
    QRectF gbox;
    if (text().isEmpty()) {
      gbox = QRectF(0, 0, side, side);
      gbox.moveCenter(QRectF(rect()).center());
    } else {
      // With a caption the glyph sits at the left of the content and the text starts 4 pixels to
      // its right.
      gbox = QRectF(content.left(), content.center().y() - side / 2, side, side);
      content.setLeft(gbox.right() + 4);
    }
    skin::paintGlyph(g, *glyph_, gbox, gc);
  }
  if (!text().isEmpty()) {
    g.setPen(fg);
    g.setFont(font());
    const Qt::Alignment align = glyph_ ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    if (secondText_.isEmpty()) {
      // A single caption is cut with an ellipsis to the content width; the two-text branch below
      // is not elided.
      g.drawText(content, align | Qt::TextSingleLine, fontMetrics().elidedText(text(), Qt::ElideRight, int(content.width())));
    } else {
      // The caption and the second text centred as one line, each in its own font.
      const int w1 = fontMetrics().horizontalAdvance(text());
      const int w2 = QFontMetrics(secondFont_).horizontalAdvance(secondText_);
      // Both widths are summed so the pair is centred as one run, the second starting where the
      // first ends.
      qreal x = content.center().x() - (w1 + w2) / 2.0;
      g.drawText(QRectF(x, content.top(), w1, content.height()), Qt::AlignVCenter | Qt::TextSingleLine, text());
      g.setFont(secondFont_);
      g.setPen(enabled ? p.textDim : p.textDisabled);
      g.drawText(QRectF(x + w1, content.top(), w2 + 1, content.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                 secondText_);
    }
    if (look_ == Look::Link && enabled && (st == 1 || st == 2)) {
      // The underline spans the caption plus 4 pixels, never wider than the button, 1.5 pixels
      // above the bottom edge.
      const int w = std::min<int>(fontMetrics().horizontalAdvance(text()) + 4, width());
      g.setPen(QPen(fg, 1));
      g.drawLine(QPointF(content.left(), height() - 1.5), QPointF(content.left() + w, height() - 1.5));
    }
  }
  if (hasFocus() && focusPolicy() != Qt::NoFocus) {
    g.setPen(QPen(p.accent, 1.5));
    g.setBrush(Qt::NoBrush);
    // The focus ring sits 1 pixel inside the frame so it does not overlap it.
    g.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
  }
}

}  // namespace ui
