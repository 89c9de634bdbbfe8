/*
 * Draws the frameless window's title band and turns its buttons and mouse gestures into signals.
 * One helper makes each button, which emits command with a fixed number when clicked. setCompact
 * swaps the mode button's glyph, name and number. A left press first asks the window system to
 * move the window. Where that fails, the press, move and release handlers move it by hand, sharing
 * dragging_ and dragOffset_.
 */
#include "app/player/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/player/command_ids.h"
#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"
#include "ui/skin/shared_fonts.h"
#include "ui/widgets/skin_button.h"

namespace player {

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(40);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 0, 6, 0);
  h->setSpacing(2);
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::skin::appIcon().pixmap(20, 20));
  h->addWidget(icon);
  title_ = new QLabel(QStringLiteral("제묘뮤직"), this);
  title_->setFont(SharedFonts::instance().font(15, 700));
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, ui::skin::palette().text);
  title_->setPalette(pal);
  h->addSpacing(4);
  h->addWidget(title_);
  h->addSpacing(8);
  // Every button gets the same 32×30 size and 18 px glyph. The number is captured by value, so
  // each button's lambda emits its own command.
  auto button = [&](ui::skin::Glyph g, const QString& name, int number) {
    auto* b = new ui::SkinButton(g, name, this);
    b->setFixedSize(32, 30);
    b->setGlyphSize(18);
    connect(b, &QAbstractButton::clicked, this, [this, number] { emit command(number); });
    return b;
  };
  home_ = button(ui::skin::Glyph::Home, QStringLiteral("홈"), cmd::kHome);
  h->addWidget(home_);
  h->addStretch();
  menu_ = button(ui::skin::Glyph::Menu, QStringLiteral("메뉴"), cmd::kMainMenu);
  mode_ = button(ui::skin::Glyph::Compact, QStringLiteral("미니 모드"), cmd::kToCompact);
  auto* minimise = button(ui::skin::Glyph::Minimise, QStringLiteral("최소화"), cmd::kMinimise);
  auto* close = button(ui::skin::Glyph::Close, QStringLiteral("닫기"), cmd::kClose);
  close->setDanger(true);
  // The menu, mode, minimise and close buttons sit right of the stretch, in this order.
  for (auto* b : {menu_, mode_, minimise, close}) h->addWidget(b);
}

void TitleBar::setCompact(bool compact) {
  home_->setVisible(!compact);
  mode_->setGlyph(compact ? ui::skin::Glyph::Expand : ui::skin::Glyph::Compact);
  const QString name = compact ? QStringLiteral("기본 모드") : QStringLiteral("미니 모드");
  mode_->setAccessibleName(name);
  mode_->setToolTip(name);
  // This removes the mode button's clicked connections to this object. Otherwise the old number
  // would still be emitted beside the new one on each click.
  disconnect(mode_, &QAbstractButton::clicked, this, nullptr);
  const int number = compact ? cmd::kToNormal : cmd::kToCompact;
  connect(mode_, &QAbstractButton::clicked, this, [this, number] { emit command(number); });
}

void TitleBar::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.fillRect(rect(), ui::skin::palette().title);
  g.setPen(ui::skin::palette().frame);
  g.drawLine(0, height() - 1, width(), height() - 1);
}

void TitleBar::mousePressEvent(QMouseEvent* e) {
  // Presses of other buttons go to the base handler, and only a left press can start a drag.
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // The window system moves the window where it can (snapping, no lag); elsewhere we do.
  if (QWindow* w = window()->windowHandle(); w && w->startSystemMove()) return;
  dragging_ = true;
  // The offset keeps the window from jumping under the cursor. A press at (500,300) with the frame
  // at (400,280) stores (100,20), and a move to (600,350) puts the frame at (500,330).
  dragOffset_ = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TitleBar::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) window()->move(e->globalPosition().toPoint() - dragOffset_);
}

void TitleBar::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TitleBar::mouseDoubleClickEvent(QMouseEvent* e) {
  // Double clicks with other buttons are ignored.
  if (e->button() == Qt::LeftButton) emit maximiseToggled();
}

}  // namespace player
