/*
 * A frameless top-level window that paints its own white background, a 1-pixel frame, a title band
 * kBand pixels high with the page's elided title, and a close button, with a PopupWebView filling
 * the rest. resizeEvent keeps the view inside the frame below the band, and the band also drags
 * the window. Closing by the button or by Escape deletes the widget, because of WA_DeleteOnClose.
 */
#include "ui/web/web_popup.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "ui/web/popup_web_view.h"
#include "ui/web/zemyo_music_web_view.h"

namespace ui::web {

namespace {

const QColor kFrame(0xAD, 0xB6, 0xC7);
const QColor kSeparator(0xE6, 0xE6, 0xE6);
const QColor kTitle(0x27, 0x28, 0x2D);
constexpr int kBand = 40;

}  // namespace

CWebPopup::CWebPopup(ZemyoMusicWebView& owner)
    : QWidget(owner.window(), Qt::Window | Qt::FramelessWindowHint), owner_(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("CWebPopup"));
  view_ = new PopupWebView(*this, owner.owner());
  close_ = new QPushButton(QStringLiteral("\u00D7"), this);
  close_->setObjectName(QStringLiteral("popupClose"));
  close_->setFixedSize(20, 20);
  close_->setFlat(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setToolTip(QStringLiteral("닫기"));
  close_->setStyleSheet(QStringLiteral(
      "QPushButton { border: 0; color: #8a8f9c; font-size: 18px; font-weight: bold; background: transparent; }"
      "QPushButton:hover { color: #27282d; background: #eef0f4; border-radius: 10px; }"));
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  resize(kWidth, kHeight);
}

CWebPopup::~CWebPopup() = default;

QString CWebPopup::title() const { return view_->pageTitle(); }

void CWebPopup::showCentred() {
  centreOnOwner();
  show();
  raise();
  activateWindow();
}

void CWebPopup::sizeForPage(int width, int height) {
  // The extra 2 is the 1-pixel frame on each side and kBand the title band: a 640x480 page gives a
  // 642x522 frame, which is then centred again.
  resize(width + 2, height + kBand + 2);
  centreOnOwner();
}

void CWebPopup::centreOnOwner() {
  const QWidget* top = owner_.window();
  const QRect area = top->frameGeometry();
  // Centres on the player's frame, title bar included; an 800x600 popup over a frame centred at
  // (960, 540) moves to (560, 240).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void CWebPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(kSeparator);
  p.drawLine(1, kBand, width() - 2, kBand);
  p.setPen(kFrame);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(kTitle);
  QFont font = this->font();
  font.setBold(true);
  p.setFont(font);
  // The title starts 16 pixels in and stops 40 short of the right edge, clear of the close button
  // at width() - 30.
  const QRect band(16, 0, width() - 56, kBand);
  p.drawText(band, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             p.fontMetrics().elidedText(title(), Qt::ElideRight, band.width()));
}

void CWebPopup::resizeEvent(QResizeEvent*) {
  // The view fills the inside of the frame below the separator; the 20-pixel close button sits 10
  // pixels down, centred in the 40-pixel band.
  view_->setGeometry(1, kBand + 1, width() - 2, height() - kBand - 2);
  close_->move(width() - 30, 10);
}

void CWebPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) close();
  else QWidget::keyPressEvent(event);
}

// The title band moves the frameless window.
void CWebPopup::mousePressEvent(QMouseEvent* event) {
  // The offset is kept on every press, but only a left press in the band starts a drag; presses on
  // the view or on the close button go to those widgets.
  dragging_ = event->button() == Qt::LeftButton && event->position().y() < kBand;
  dragFrom_ = event->globalPosition().toPoint() - pos();
}

void CWebPopup::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragFrom_);
}

}  // namespace ui::web
