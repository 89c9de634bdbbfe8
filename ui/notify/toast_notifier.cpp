/*
 * Runs the borderless pop-up that holds a card. show picks a screen and a corner, and a step timer
 * then grows or fades the window in. Once it is fully shown, a display timer starts the reverse. A
 * pointer timer holds the toast open and lifts its transparency while the cursor is over it.
 * announced_ records the item announced last and is cleared when that item's toast closes or is
 * destroyed. bandOrigin_ at (-1, -1) means no band position is known.
 */
#include "ui/notify/toast_notifier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimerEvent>
#include <cmath>

const PlayItem* ToastNotifier::announced_ = nullptr;
QPoint ToastNotifier::bandOrigin_{-1, -1};

ToastNotifier::ToastNotifier(const PlayItem* item)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      item_(item) {
  // The toast deletes itself when closed, and it appears without taking activation from the
  // current window.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::ArrowCursor);
}

ToastNotifier::~ToastNotifier() {
  if (announced_ == item_) announced_ = nullptr;
}

void ToastNotifier::setAnimation(int mode) { mode_ = mode; }
void ToastNotifier::setStepInterval(int ms) {
  // Intervals above 200 ms are ignored and the previous one is kept; values below 2 ms become 2.
  if (ms > 200) return;
  stepMs_ = std::max(ms, 2);
}
void ToastNotifier::setAlpha(int alpha) { alpha_ = std::clamp(alpha, 0, 255); }
void ToastNotifier::setDisplayTime(int ms) { displayMs_ = ms; }

void ToastNotifier::show(QWidget* parent, QWidget* content, int x, int y, bool besideBand) {
  // The desktop's own animation setting has no common reader on Linux: the system's choice is the
  // height animation, which reads well on every desktop.
  if (mode_ == SystemChoice) mode_ = GrowHeight;
  content_ = content;
  content->setParent(this);
  content->move(0, 0);
  const QSize size = content->size();

  QScreen* screen = nullptr;
  if (besideBand && bandOrigin_ != QPoint(-1, -1)) screen = QGuiApplication::screenAt(bandOrigin_);
  else if (parent && parent->isVisible()) screen = QGuiApplication::screenAt(parent->frameGeometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  const QRect monitor = screen ? screen->geometry() : work;

  QPoint at;
  if (x != -1 || y != -1) {
    // Explicit coordinates are pushed into the work area: first onto its left and top edges, then
    // back from its right and bottom edges.
    at = QPoint(std::max(x, work.left()), std::max(y, work.top()));
    if (at.x() + size.width() > work.right() + 1) at.setX(work.right() + 1 - size.width());
    if (at.y() + size.height() > work.bottom() + 1) at.setY(work.bottom() + 1 - size.height());
  } else if (besideBand && work.height() == monitor.height() && work.width() != monitor.width()) {
    // Taskbar at the left or right: bottom of the work area, at the end beside the taskbar.
    const bool left = work.left() > monitor.left();
    at = QPoint(left ? work.left() : work.right() + 1 - size.width(), work.bottom() + 1 - size.height());
  } else if (besideBand && work.width() == monitor.width() && work.height() != monitor.height()) {
    const bool top = work.top() > monitor.top();
    at = QPoint(work.right() + 1 - size.width(), top ? work.top() : work.bottom() + 1 - size.height());
  } else {
    // The default corner is the bottom right of the work area. For example, a 300 × 120 card on a
    // 1920 × 1040 work area at the origin lands at (1620, 920).
    at = QPoint(work.right() + 1 - size.width(), work.bottom() + 1 - size.height());
  }
  final_ = QRect(at, size);
  // The anchors name the edges nearest the work area's edges; these stay fixed while the window
  // grows or shrinks.
  anchorRight_ = final_.center().x() >= work.center().x();
  anchorBottom_ = final_.center().y() >= work.center().y();

  // Focus and the active window are noted before showing and restored afterwards, so input stays
  // where it was.
  QWidget* focus = QApplication::focusWidget();
  QWidget* active = QApplication::activeWindow();
  announced_ = item_;
  startAnimation(true);
  QWidget::show();
  pointerTimer_.start(kPointerWatchMs, this);
  if (active) active->activateWindow();
  if (focus) focus->setFocus();
}

void ToastNotifier::startAnimation(bool showing) {
  showing_ = showing;
  fullyShown_ = false;
  const int small = std::min(final_.width(), final_.height());
  const int big = std::max(final_.width(), final_.height());
  // Steps keep the aspect ratio: the shorter side moves 10 px per step and the longer side moves
  // proportionally. A 300 × 120 card gets stepW 25 and stepH 10, reaching full size in 12 steps.
  const int bigStep = std::max(1, big * 10 / std::max(small, 1));
  stepW_ = final_.width() <= final_.height() ? 10 : bigStep;
  stepH_ = final_.height() < final_.width() ? 10 : bigStep;
  if (mode_ == None) {
    if (showing) {
      width_ = final_.width();
      height_ = final_.height();
      applySize();
      if (alpha_ < 255) setWindowOpacity(alpha_ / 255.0);
      becomeFullyShown();
    } else {
      close();
    }
    return;
  }
  if (showing) {
    if (content_) content_->hide();
    // GrowBoth starts one step in each direction, GrowHeight starts at full width and one step
    // tall, and Fade starts at full size with opacity 0.
    width_ = mode_ == GrowBoth ? stepW_ : final_.width();
    height_ = mode_ == Fade ? final_.height() : stepH_;
    if (mode_ == Fade) width_ = final_.width();
    fade_ = mode_ == Fade ? 0 : 100;
  } else {
    width_ = final_.width();
    height_ = final_.height();
    fade_ = 100;
  }
  applySize();
  sinceTick_.start();
  stepTimer_.start(stepMs_, this);
}

void ToastNotifier::applySize() {
  // The size is kept at 1 px or more, and the anchored edges stay fixed, so the window grows out
  // of its corner.
  const int w = std::clamp(width_, 1, final_.width());
  const int h = std::clamp(height_, 1, final_.height());
  const int x = anchorRight_ ? final_.right() + 1 - w : final_.left();
  const int y = anchorBottom_ ? final_.bottom() + 1 - h : final_.top();
  setGeometry(x, y, w, h);
  if (mode_ == Fade) setWindowOpacity(std::clamp(fade_, 0, 100) / 100.0 * (pointerOver_ ? 1.0 : alpha_ / 255.0));
}

void ToastNotifier::stepAnimation() {
  // Late ticks catch up: with 30 ms steps, 95 ms since the last tick counts as 3 steps.
  const int due = std::max<int>(1, static_cast<int>(std::lround(double(sinceTick_.restart()) / stepMs_)));
  const int dir = showing_ ? due : -due;
  if (mode_ == Fade) {
    fade_ += 10 * dir;
  } else {
    if (mode_ == GrowBoth) width_ += stepW_ * dir;
    height_ += stepH_ * dir;
  }
  width_ = std::clamp(width_, 0, final_.width());
  height_ = std::clamp(height_, 0, final_.height());
  if (showing_) {
    // Fade counts as done only once fade_ passes 100, so from 0 it takes 11 steps of 10.
    const bool full = mode_ == Fade ? fade_ > 100 : (width_ >= final_.width() && height_ >= final_.height());
    if (full) {
      becomeFullyShown();
      return;
    }
  } else {
    if (pointerInside()) {  // the member wants to read it after all
      showing_ = true;
      becomeFullyShown();
      return;
    }
    if ((mode_ == Fade && fade_ < 1) || (mode_ != Fade && (width_ <= 0 || height_ <= 0))) {
      stepTimer_.stop();
      close();
      return;
    }
  }
  applySize();
}

void ToastNotifier::becomeFullyShown() {
  stepTimer_.stop();
  showing_ = true;
  fullyShown_ = true;
  width_ = final_.width();
  height_ = final_.height();
  fade_ = 100;
  applySize();
  if (content_) {
    content_->setGeometry(0, 0, final_.width(), final_.height());
    content_->show();
  }
  // A display time of zero or less leaves the toast up until something closes it.
  if (displayMs_ > 0) displayTimer_.start(displayMs_, this);
}

void ToastNotifier::startHiding() {
  displayTimer_.stop();
  if (content_) content_->hide();
  startAnimation(false);
}

bool ToastNotifier::pointerInside() const { return isVisible() && frameGeometry().contains(QCursor::pos()); }

void ToastNotifier::timerEvent(QTimerEvent* e) {
  if (e->timerId() == stepTimer_.timerId()) {
    stepAnimation();
  } else if (e->timerId() == displayTimer_.timerId()) {
    if (!pointerInside()) startHiding();  // else look again after another display time
  } else if (e->timerId() == pointerTimer_.timerId()) {
    const bool over = pointerInside();
    if (over != pointerOver_) {
      pointerOver_ = over;
      if (alpha_ < 255) setWindowOpacity(over ? 1.0 : alpha_ / 255.0);
    }
  }
}

void ToastNotifier::closeEvent(QCloseEvent* e) {
  stepTimer_.stop();
  displayTimer_.stop();
  pointerTimer_.stop();
  // Clearing the shared item lets announceBesideBand show the same item again.
  if (announced_ == item_) announced_ = nullptr;
  emit closed();
  QWidget::closeEvent(e);
}
