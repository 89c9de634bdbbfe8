/*
 * Draws the download list straight from the caller's item vector, which it holds by reference, so
 * the vector must outlive the list and the owner must call itemsChanged whenever its length
 * changes. Scrolling is in pixels: the scroll bar's value is the offset of the list's top, and
 * each row is placed at its index times the fixed row height minus that offset.
 */
#include "ui/download/download_list_box.h"

#include <QPainter>
#include <QScrollBar>

#include "download/download_texts.h"

DownloadListBox::DownloadListBox(const std::vector<std::shared_ptr<DownloadItem>>& items, QWidget* parent)
    : QAbstractScrollArea(parent), items_(items) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(kRowHeight);
  itemsChanged();
}

void DownloadListBox::itemsChanged() {
  const int content = static_cast<int>(items_.size()) * kRowHeight;
  // The range ends where the last row meets the viewport's bottom: 20 rows are 680 pixels, so a
  // 500-pixel viewport scrolls 0 to 180, and a list shorter than the viewport gets 0 to 0.
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  viewport()->update();
}

void DownloadListBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  itemsChanged();
}

// The scroll bar clamps the value to its range, so rows near the end stop at the largest offset
// rather than reaching the top.
void DownloadListBox::scrollToRow(int row) { verticalScrollBar()->setValue(row * kRowHeight); }

// Integer division floors, so an offset of 50 reports row 1 although the lower part of row 0 is
// still shown.
int DownloadListBox::topRow() const { return verticalScrollBar()->value() / kRowHeight; }

void DownloadListBox::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  const int offset = verticalScrollBar()->value();
  const int first = offset / kRowHeight;
  for (int row = first; row < static_cast<int>(items_.size()); ++row) {
    const int top = row * kRowHeight - offset;
    // The first row may start above the viewport (negative top) when the offset is not a multiple
    // of the row height.
    if (top > viewport()->height()) break;
    const DownloadItem& item = *items_[row];
    p.setPen(QColor(99, 113, 125));
    p.drawText(QRect(0, top, 60, kRowHeight), Qt::AlignCenter, QString::number(item.number));
    p.setPen(QColor(39, 40, 45));
    // The name column spans x 60 to 418, so the name is elided to 358 pixels.
    const QString name = fontMetrics().elidedText(QString::fromStdString(item.fileName), Qt::ElideRight, 418 - 60);
    p.drawText(QRect(60, top, 418 - 60, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    const QRect state(418, top, kRowWidth - 418, kRowHeight);
    switch (item.state.load()) {
      case DownloadItem::Done:
        p.setPen(QColor(0, 150, 225));
        p.drawText(state, Qt::AlignCenter, QString::fromUtf8(download_texts::kDone));
        break;
      case DownloadItem::Failed:
        p.setPen(QColor(255, 91, 98));
        p.drawText(state, Qt::AlignCenter, QString::fromUtf8(download_texts::kFailed));
        break;
      case DownloadItem::NotPurchasable:
        p.setPen(QColor(99, 113, 125));
        p.drawText(state, Qt::AlignCenter, QString::fromUtf8(download_texts::kNotPurchasable));
        break;
      // Every state other than the three above gets an 80-pixel bar; progress is clamped to 0..100
      // first, so 45 fills 36 pixels.
      default: {
        p.fillRect(QRect(447, top + 16, 80, 3), QColor(217, 217, 217));
        const int filled = std::clamp(item.progress.load(), 0, 100) * 80 / 100;
        if (filled > 0) p.fillRect(QRect(447, top + 16, filled, 3), QColor(0, 150, 225));
      }
    }
    // A one-pixel separator on the row's last line.
    p.fillRect(QRect(0, top + kRowHeight - 1, kRowWidth, 1), QColor(229, 229, 229));
  }
}
