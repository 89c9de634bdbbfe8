#include "ui/dialogs/look.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include "settings/global.h"

namespace look {

QFont font(int height, int weight) {
  QFont f(QString::fromUtf8(Global::kFontFace));
  f.setPixelSize(height);
  f.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
  return f;
}

DrawnButton::DrawnButton(Kind kind, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  setText(caption);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(kind == Kind::Primary || kind == Kind::Secondary ? Qt::StrongFocus : Qt::NoFocus);
  setFont(kind == Kind::Link ? look::font(13) : regular());
  if (kind == Kind::Close || kind == Kind::Settings) setFixedSize(20, 20);
}

QSize DrawnButton::sizeHint() const {
  switch (kind_) {
    case Kind::Close:
    case Kind::Settings: return {20, 20};
    case Kind::Swatch: return {40, 40};
    case Kind::Link: return {fontMetrics().horizontalAdvance(text()) + 4, 20};
    default: return {text().size() >= 4 ? 86 : 72, 36};
  }
}

void DrawnButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool down = isDown();
  const bool enabled = isEnabled();
  switch (kind_) {
    case Kind::Close: {
      p.setPen(QPen(hover_ ? bgr(kTitleColour) : QColor(0x99, 0x99, 0x99), 1.6));
      const QRectF x = r.adjusted(6, 6, -6, -6);
      p.drawLine(x.topLeft(), x.bottomRight());
      p.drawLine(x.topRight(), x.bottomLeft());
      break;
    }
    case Kind::Settings: {
      p.setPen(QPen(hover_ ? bgr(kTitleColour) : QColor(0x99, 0x99, 0x99), 1.6));
      const QPointF c = r.center();
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, 4.5), QPointF(0, 7));
        p.restore();
      }
      p.drawEllipse(c, 4.2, 4.2);
      p.drawEllipse(c, 1.6, 1.6);
      break;
    }
    case Kind::Primary:
    case Kind::Secondary: {
      const bool primary = kind_ == Kind::Primary;
      QColor fill = primary ? bgr(0x4A3F3A) : QColor(Qt::white);
      if (primary && (hover_ || down)) fill = bgr(0x2D2827);
      if (!primary && (hover_ || down)) fill = QColor(0xF3, 0xF3, 0xF3);
      if (!enabled) fill = QColor(0xCC, 0xCC, 0xCC);
      p.setPen(primary ? Qt::NoPen : QPen(bgr(0xC7B6AD)));
      p.setBrush(fill);
      p.drawRoundedRect(r, 3, 3);
      p.setPen(primary ? QColor(Qt::white) : bgr(kCancelCaptionColour));
      p.setFont(font());
      p.drawText(rect(), Qt::AlignCenter, text());
      break;
    }
    case Kind::Link: {
      QFont f = font();
      f.setUnderline(hover_);
      p.setFont(f);
      p.setPen(enabled ? bgr(0x7D7163) : QColor(0xBB, 0xBB, 0xBB));
      p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
      break;
    }
    case Kind::Swatch: {
      p.setPen(isChecked() ? QPen(bgr(kTitleColour), 3) : QPen(bgr(0xE5E5E5), 1));
      p.setBrush(colour_);
      p.drawRect(r.adjusted(1, 1, -1, -1));
      break;
    }
  }
}

DrawnCheck::DrawnCheck(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFont(regular());
}

QSize DrawnCheck::sizeHint() const { return {20 + fontMetrics().horizontalAdvance(text()) + 4, 20}; }

void DrawnCheck::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0.5, (height() - 14) / 2.0 + 0.5, 13, 13);
  p.setPen(bgr(0xC7B6AD));
  p.setBrush(isChecked() ? bgr(0x4A3F3A) : QColor(Qt::white));
  p.drawRect(box);
  if (isChecked()) {
    p.setPen(QPen(Qt::white, 1.8));
    p.drawPolyline(QPolygonF({box.topLeft() + QPointF(3, 6.5), box.topLeft() + QPointF(5.5, 9.5),
                              box.topLeft() + QPointF(10.5, 3.5)}));
  }
  p.setPen(isEnabled() ? bgr(kTitleColour) : QColor(0xAA, 0xAA, 0xAA));
  p.setFont(font());
  p.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

DrawnRadio::DrawnRadio(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setFont(regular());
}

QSize DrawnRadio::sizeHint() const { return {20 + fontMetrics().horizontalAdvance(text()) + 4, 20}; }

void DrawnRadio::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(7.5, height() / 2.0);
  p.setPen(bgr(0xC7B6AD));
  p.setBrush(Qt::white);
  p.drawEllipse(c, 6.5, 6.5);
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(bgr(0x4A3F3A));
    p.drawEllipse(c, 3.5, 3.5);
  }
  p.setPen(bgr(kTitleColour));
  p.setFont(font());
  p.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace look
