/*
 * Maps a value range onto a horizontal track inset by half a thumb at each end: pixelOf turns a
 * value into an x, valueAt turns an x back into a value. Program-side setters only store and
 * repaint when the drawn pixel moves; mouse and key handlers change the value through
 * setValueInternal and emit moving or released. dragging_ holds from press to release and blocks
 * setValue meanwhile.
 */
#include "ui/widgets/skin_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/skin/palette.h"

namespace ui {

SkinSlider::SkinSlider(int id, QWidget* parent) : QWidget(parent), id_(id) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SkinSlider::setRange(double minimum, double maximum) {
  min_ = minimum;
  // An inverted range collapses to the minimum; the current value is pulled inside.
  max_ = std::max(minimum, maximum);
  value_ = std::clamp(value_, min_, max_);
  update();
}

int SkinSlider::pixelOf(double v) const {
  const double span = max_ - min_;
  const double share = span > 0 ? (std::clamp(v, min_, max_) - min_) / span : 0.0;
  // Worked: width 112, thumb 12, range 0..100, value 50 gives 6 + 0.5 × 100 = 56. A zero span puts
  // the value at the left end.
  return kThumb / 2 + int(share * std::max(0, width() - kThumb));
}

double SkinSlider::valueAt(int x) const {
  // At least 1 so a widget narrower than the thumb does not divide by zero; x = 56 in the example
  // maps back to 50.
  const int usable = std::max(1, width() - kThumb);
  const double v = min_ + double(x - kThumb / 2) * (max_ - min_) / usable;
  return std::clamp(v, min_, max_);
}

void SkinSlider::setValue(double value) {
  if (dragging_) return;  // the member's hand wins over reports while dragging
  setValueInternal(value);
}

void SkinSlider::setValueInternal(double value) {
  value = std::clamp(value, min_, max_);
  if (value == value_) return;
  const int before = pixelOf(value_);
  value_ = value;
  // Only a change of drawn pixel repaints.
  if (pixelOf(value_) != before) update();
}

void SkinSlider::setBuffered(double value) {
  value = std::clamp(value, min_, max_);
  const int before = pixelOf(buffered_);
  buffered_ = value;
  // Hidden buffered shares store the value but never repaint.
  if (showBuffered_ && pixelOf(buffered_) != before) update();
}

void SkinSlider::setShowBuffered(bool on) {
  showBuffered_ = on;
  update();
}

void SkinSlider::setShowThumbAlways(bool on) {
  showThumbAlways_ = on;
  update();
}

void SkinSlider::paintEvent(QPaintEvent*) {
  const auto& p = skin::palette();
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing, true);
  const qreal cy = height() / 2.0;
  // The track thickens from 3 to 4 pixels under the pointer or while dragging.
  const qreal track = hovered_ || dragging_ ? 4 : 3;
  const QRectF full(kThumb / 2.0, cy - track / 2, std::max(0, width() - kThumb), track);
  g.setPen(Qt::NoPen);
  g.setBrush(skin::mix(Qt::white, p.window, 18));
  g.drawRoundedRect(full, track / 2, track / 2);
  if (showBuffered_) {
    g.setBrush(skin::mix(Qt::white, p.window, 35));
    // Layers: the dim full track, then the buffered share, then the played share in the accent
    // colour.
    g.drawRoundedRect(QRectF(full.left(), full.top(), pixelOf(buffered_) - full.left(), track), track / 2, track / 2);
  }
  const int x = pixelOf(value_);
  g.setBrush(isEnabled() ? p.accent : p.textDisabled);
  g.drawRoundedRect(QRectF(full.left(), full.top(), x - full.left(), track), track / 2, track / 2);
  // The thumb shows only when enabled and it is asked for, hovered, dragged or focused.
  if (isEnabled() && (showThumbAlways_ || hovered_ || dragging_ || hasFocus())) {
    g.setBrush(Qt::white);
    g.drawEllipse(QPointF(x, cy), kThumb / 2.0, kThumb / 2.0);
    if (hasFocus()) {
      g.setPen(QPen(p.accent, 2));
      g.setBrush(Qt::NoBrush);
      g.drawEllipse(QPointF(x, cy), kThumb / 2.0 - 1, kThumb / 2.0 - 1);
    }
  }
}

void SkinSlider::mousePressEvent(QMouseEvent* e) {
  // Other buttons, or any press on a slider that cannot seek, go to QWidget.
  if (e->button() != Qt::LeftButton || !seekable_) return QWidget::mousePressEvent(e);
  dragging_ = true;
  // The press jumps the value to the pointer without emitting; the signal waits for a move or the
  // release.
  setValueInternal(valueAt(int(e->position().x())));
  update();
}

void SkinSlider::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const double before = value_;
  setValueInternal(valueAt(int(e->position().x())));
  // moving fires only when the value changed, with the value cut to a whole number.
  if (value_ != before) emit moving(id_, int(value_));
}

void SkinSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  setValueInternal(valueAt(int(e->position().x())));
  dragging_ = false;
  update();
  // released fires once per drag, after dragging_ is cleared so setValue works again.
  emit released(id_, int(value_));
}

void SkinSlider::keyPressEvent(QKeyEvent* e) {
  double delta = 0;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: delta = -step_; break;
    case Qt::Key_Right:
    case Qt::Key_Up: delta = step_; break;
    case Qt::Key_PageDown: delta = -5 * step_; break;
    case Qt::Key_PageUp: delta = 5 * step_; break;
    // Home and End turn into deltas reaching the range ends.
    case Qt::Key_Home: delta = min_ - value_; break;
    case Qt::Key_End: delta = max_ - value_; break;
    default: return QWidget::keyPressEvent(e);
  }
  // A slider that cannot seek swallows these keys without changing anything.
  if (!seekable_) return;
  setValueInternal(value_ + delta);
  // Each key press counts as a finished change and emits released, even when the value stayed at a
  // bound.
  emit released(id_, int(value_));
}

void SkinSlider::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  update();
  QWidget::enterEvent(e);
}

void SkinSlider::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(e);
}

}  // namespace ui
