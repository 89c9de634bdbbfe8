/*
 * Keeps one process-wide splash in g_splash. showSplash creates it on the first call and centres
 * and raises it on every call, a timer advances the lit cell of the bar, and an application-wide
 * event filter queues hideSplash at the first key or mouse press anywhere. hideSplash clears
 * g_splash before hiding and scheduling deletion, so current() and any later calls see no splash.
 */
#include "ui/dialogs/splash_dlg.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimerEvent>

#include "ui/dialogs/look.h"

namespace {
CSplashDlg* g_splash = nullptr;
}

CSplashDlg::CSplashDlg()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kSize, kSize);
  // Only the drawn shape shows: a rounded card, also where no compositor blends the corners.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, kSize, kSize), 28, 28);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
  timer_ = startTimer(kFrameMs);
  qApp->installEventFilter(this);
}

CSplashDlg::~CSplashDlg() {
  qApp->removeEventFilter(this);
  // Compares before clearing, so destroying an old splash never drops a newer one that showSplash
  // has created since.
  if (g_splash == this) g_splash = nullptr;
}

CSplashDlg* CSplashDlg::showSplash() {
  if (!g_splash) g_splash = new CSplashDlg;
  if (QScreen* s = QGuiApplication::primaryScreen()) g_splash->move(s->availableGeometry().center() - g_splash->rect().center());
  g_splash->show();
  g_splash->raise();
  return g_splash;
}

void CSplashDlg::hideSplash() {
  if (!g_splash) return;
  CSplashDlg* s = g_splash;
  g_splash = nullptr;
  s->killTimer(s->timer_);
  s->hide();
  s->deleteLater();
}

CSplashDlg* CSplashDlg::current() { return g_splash; }

void CSplashDlg::timerEvent(QTimerEvent* e) {
  if (e->timerId() != timer_) return;
  // Cycles 0 to 4, one step per 200 ms, so the lit cell returns to the first one every second.
  frame_ = (frame_ + 1) % kFrames;
  update();
}

bool CSplashDlg::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      // Queued, so the splash goes only after the current event has been handled; further presses
      // before then find g_splash already cleared and do nothing. Returning false lets every press
      // still reach its target.
      if (g_splash == this) QMetaObject::invokeMethod(this, &CSplashDlg::hideSplash, Qt::QueuedConnection);
      break;
    default: break;
  }
  return false;
}

void CSplashDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& c = look::colours();
  QPainterPath card;
  // Inset by half a pixel so the one-pixel frame is drawn inside the widget and its mask.
  card.addRoundedRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1), 28, 28);
  p.fillPath(card, c.window);
  p.setPen(c.frame);
  p.drawPath(card);
  // Our mark: a disc with a note, 112 pixels wide at (64, 31).
  const QRectF mark(64, 31, 112, 112);
  p.setPen(Qt::NoPen);
  p.setBrush(c.accent);
  p.drawEllipse(mark);
  p.setBrush(c.text);
  p.drawEllipse(QRectF(92, 98, 26, 20));
  p.drawRect(QRectF(112, 58, 6, 50));
  p.drawPolygon(QPolygonF({QPointF(112, 58), QPointF(144, 68), QPointF(144, 80), QPointF(118, 71)}));
  // The running bar: five cells, one lit per frame, 90 x 10 at (75, 169).
  for (int i = 0; i < kFrames; ++i) {
    p.setBrush(i == frame_ ? c.accent : c.raised);
    // The cells are 14 wide at a 19-pixel step, so the five of them span 75 to 165.
    p.drawRoundedRect(QRectF(75 + i * 19, 169, 14, 10), 3, 3);
  }
  p.setPen(c.textDim);
  p.setFont(look::font(13, 700));
  p.drawText(QRect(38, 196, 164, 20), Qt::AlignCenter, QStringLiteral("ZEMYO MUSIC"));
}
