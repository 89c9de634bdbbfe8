/*
 * Factory functions give the dialogs skin-styled controls with fixed sizes and the shared fonts;
 * every control is created with the given parent as its owner. Fonts come from the SharedFonts
 * singleton by pixel height and weight. Radio and Swatch paint themselves with the skin's palette:
 * Radio is a round mark with a caption, and Swatch is a colour square outlined in the accent
 * colour when checked.
 */
#include "ui/dialogs/look.h"

#include <QPainter>

#include "ui/skin/glyphs.h"
#include "ui/skin/shared_fonts.h"

namespace look {

const QFont& font(int height, int weight) {
  // create() runs before every lookup, so callers need no set-up step before asking for a font.
  SharedFonts::instance().create();
  return SharedFonts::instance().font(height, weight);
}

QAbstractButton* closeButton(QWidget* parent) {
  auto* b = new ui::SkinButton(ui::skin::Glyph::Close, QStringLiteral("닫기"), parent);
  b->setFixedSize(20, 20);
  // Clicking these header buttons does not take keyboard focus away from a dialog's fields.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QAbstractButton* settingsButton(QWidget* parent) {
  auto* b = new ui::SkinButton(ui::skin::Glyph::Menu, QStringLiteral("환경설정"), parent);
  b->setFixedSize(20, 20);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

ui::SkinButton* okButton(const QString& caption, QWidget* parent) {
  auto* b = new ui::SkinButton(caption, ui::SkinButton::Look::Primary, parent);
  b->setFont(regular());
  return b;
}

ui::SkinButton* cancelButton(const QString& caption, QWidget* parent) {
  auto* b = new ui::SkinButton(caption, ui::SkinButton::Look::Text, parent);
  b->setFont(regular());
  return b;
}

ui::SkinButton* linkButton(const QString& caption, QWidget* parent) {
  auto* b = new ui::SkinButton(caption, ui::SkinButton::Look::Link, parent);
  // Links use 13 px, one size below the regular 14 px.
  b->setFont(font(13));
  return b;
}

ui::SkinCheck* check(const QString& label, QWidget* parent) {
  auto* c = new ui::SkinCheck(label, parent);
  c->setFont(regular());
  return c;
}

QLabel* label(const QString& text, QWidget* parent, const QFont& font, bool dim) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  // Plain text keeps song titles or messages containing "<" from being read as rich-text markup.
  l->setTextFormat(Qt::PlainText);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, dim ? colours().textDim : colours().text);
  l->setPalette(pal);
  return l;
}

Radio::Radio(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  // Radios under one parent untick each other, which is why the settings dialog gives each group
  // its own container.
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setFont(regular());
}

// The mark takes 20 px, then the caption and 4 px spare: a 60 px caption gives 84 × 20.
QSize Radio::sizeHint() const { return {20 + fontMetrics().horizontalAdvance(text()) + 4, 20}; }

void Radio::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& c = colours();
  // A radius of 6.5 around x 7.5 keeps the ring between x 1 and 14, inside the 20 px mark column.
  const QPointF centre(7.5, height() / 2.0);
  p.setPen(c.frame);
  p.setBrush(c.raised);
  p.drawEllipse(centre, 6.5, 6.5);
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(centre, 3.5, 3.5);
  }
  p.setPen(isEnabled() ? c.text : c.textDisabled);
  p.setFont(font());
  // The caption starts past the mark column at x 20.
  p.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

Swatch::Swatch(const QColor& colour, QWidget* parent) : QAbstractButton(parent), colour_(colour) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(40, 40);
}

void Swatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A 3 px inset leaves room for the selection border: a 40 px swatch is filled as a 34 px square.
  p.fillRect(rect().adjusted(3, 3, -3, -3), colour_);
  if (isChecked()) {
    p.setPen(QPen(colours().accent, 3));
    // A 3 px pen centred on a rectangle inset by 1.5 px lies wholly inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  }
}

}  // namespace look
