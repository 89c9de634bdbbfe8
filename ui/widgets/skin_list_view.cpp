#include "ui/widgets/skin_list_view.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/skin/palette.h"

namespace ui {

SkinListView::SkinListView(QWidget* parent) : QListView(parent) {
  const auto& p = skin::palette();
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  setStyleSheet(skin::styleSheet() + QStringLiteral("QListView { background: %1; color: %2; outline: 0; }")
                                         .arg(p.panel.name(), p.text.name()));
}

void SkinListView::setEmptyTexts(const QStringList& lines) {
  emptyTexts_ = lines;
  viewport()->update();
}

void SkinListView::paintEvent(QPaintEvent* e) {
  QListView::paintEvent(e);
  if (model() && model()->rowCount(rootIndex()) > 0) return;
  const auto& p = skin::palette();
  QPainter g(viewport());
  g.setFont(font());
  for (int i = 0; i < emptyTexts_.size(); ++i) {
    g.setPen(i == 0 ? skin::mix(Qt::white, p.panel, 60) : skin::mix(Qt::white, p.panel, 40));
    g.drawText(QRect(0, 18 + 20 * i, viewport()->width(), 20), Qt::AlignCenter, emptyTexts_[i]);
  }
}

void SkinListView::wheelEvent(QWheelEvent* e) {
  // One row per notch (120 units), high-resolution wheels summed until a notch is complete.
  wheelRemainder_ += e->angleDelta().y();
  const int rows = wheelRemainder_ / 120;
  wheelRemainder_ -= rows * 120;
  if (rows) verticalScrollBar()->setValue(verticalScrollBar()->value() - rows);
  e->accept();
}

}  // namespace ui
