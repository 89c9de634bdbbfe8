#include "ui/video/video_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>

namespace ui::video {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setMinimumSize(160, 90);
}

VideoView::~VideoView() = default;

QRect VideoView::pictureRect(const QSize& area, const QSize& picture) {
  if (area.isEmpty() || picture.isEmpty()) return {};
  QSize fit = picture.scaled(area, Qt::KeepAspectRatio);
  return QRect((area.width() - fit.width()) / 2, (area.height() - fit.height()) / 2, fit.width(), fit.height());
}

void VideoView::setFormat(int, int, int, int) {
  // The size travels with every picture; the rotation angle is not applied when drawing.
}

void VideoView::drawFrame(const std::uint8_t* bgrx, int width, int height, std::uint64_t) {
  if (!bgrx || width <= 0 || height <= 0 || width > 8192 || height > 8192) return;
  if (back_.width() != width || back_.height() != height) back_ = QImage(width, height, QImage::Format_RGB32);
  if (back_.isNull()) return;
  const int rowBytes = width * 4;
  if (back_.bytesPerLine() == rowBytes) {
    std::memcpy(back_.bits(), bgrx, static_cast<std::size_t>(rowBytes) * height);
  } else {
    for (int y = 0; y < height; ++y) std::memcpy(back_.scanLine(y), bgrx + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }
  bool queue = false;
  {
    std::lock_guard lock(mutex_);
    if (hasWaiting_) ++dropped_;  // the window has not drawn the previous one: it is replaced
    std::swap(waiting_, back_);
    hasWaiting_ = true;
    queue = !repaintQueued_;
    repaintQueued_ = true;
  }
  if (queue) QMetaObject::invokeMethod(this, "takeWaitingPicture", Qt::QueuedConnection);
}

void VideoView::takeWaitingPicture() {
  {
    std::lock_guard lock(mutex_);
    repaintQueued_ = false;
    if (!hasWaiting_) return;
    std::swap(front_, waiting_);
    hasWaiting_ = false;
  }
  ++painted_;
  repaint();  // at once: the next picture may already be on its way
}

void VideoView::clear() {
  // The pipeline stopped: the last picture stays (the area repaints it while nothing plays).
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void VideoView::takeClear() {
  {
    std::lock_guard lock(mutex_);
    hasWaiting_ = false;
    waiting_ = QImage();
  }
  front_ = QImage();
  update();
}

void VideoView::reset() { takeClear(); }

int VideoView::framesDropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void VideoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect target = front_.isNull() ? QRect() : pictureRect(size(), front_.size());
  // Black only where the picture does not go: no flicker under the picture.
  if (target.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  const QRegion bands = QRegion(rect()).subtracted(target);
  for (const QRect& r : bands) p.fillRect(r, Qt::black);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(target, front_);
}

void VideoView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}

void VideoView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace ui::video
