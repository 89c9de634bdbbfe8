#include "ui/widgets/skin_list_view.h"

#include <algorithm>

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
  // Each text wraps at the list's width (a narrow list in the small mode, a large font), and the
  // next one starts below it.
  const int margin = 12;
  const int width = std::max(1, viewport()->width() - 2 * margin);
  int top = 18;
  for (int i = 0; i < emptyTexts_.size(); ++i) {
    g.setPen(i == 0 ? skin::mix(Qt::white, p.panel, 60) : skin::mix(Qt::white, p.panel, 40));
    const QRect area(margin, top, width, viewport()->height());
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QRect used = g.fontMetrics().boundingRect(area, flags, emptyTexts_[i]);
    g.drawText(area, flags, emptyTexts_[i]);
    top += std::max(20, used.height() + 4);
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
