#pragma once
// The play list control: owner-drawn 28-pixel rows (check box, playing bars, adult mark, title,
// artist), selection that the play queue shares (a click on a row's check box toggles it alone),
// rows dragged to a new place, files dropped from a file manager, double click (or Enter) plays,
// right click asks the owner for the row's menu. Tool tips name the title or the artist under the
// pointer. The playing bars step on the window's position reports while a song plays and the list
// is visible: the list runs no timer of its own, and a step paints only the bars' strip.
#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <array>

#include "ui/widgets/skin_list_view.h"

struct PlayItem;

namespace ui::playlist {

class PlayListModel;

class PlayListDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kRowHeight = 28;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, kRowHeight}; }
  // The rectangles of a row's parts (used for painting, tool tips and clicks).
  static QRect checkZone(const QRect& row) { return {row.left() + 3, row.top() + 3, 28, 22}; }
  static QRect titleRect(const QRect& row, bool playing, bool adult);
  static QRect artistRect(const QRect& row);
  // Where the playing row's bars are drawn: a step repaints this strip and nothing else.
  static QRect barsStrip(const QRect& row) { return {row.left() + 34, row.top() + 8, 10, row.height() - 15}; }
  QColor rowColour(bool selected, bool hot, bool playing) const;
  void paintBars(QPainter& g, const QRect& row, bool selected) const;
  std::array<int, 3> bars{0, 0, 0};
  int hoverRow = -1;
};

class PlayListView : public ui::SkinListView {
  Q_OBJECT
public:
  explicit PlayListView(QWidget* parent = nullptr);
  void setPlayListModel(PlayListModel* model);
  PlayListModel* playListModel() const { return model_; }
  // Selects every row, or none when all are selected already (Ctrl + A, the select-all check).
  void toggleSelectAll();
  bool allSelected() const;
  // The playing bars move only while this is on (a song plays, not paused).
  void setAnimating(bool on);
  // Called on each position report (every 150 ms while playing): the bars take new offsets when
  // about 300 ms have passed since their last change, so they move without a wake-up of their own.
  void stepBars();

signals:
  void playRequested(PlayItem* item);
  void contextMenuRequested(PlayItem* item, const QPoint& globalPos);
  void selectionCountChanged(int selected, int rows);

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;

private:
  void restoreSelection();
  QModelIndex playingIndex() const;  // invalid when no row plays
  void writeSelectionToQueue();

  PlayListModel* model_ = nullptr;
  PlayListDelegate* delegate_ = nullptr;
  QElapsedTimer barsChanged_;
  bool animating_ = false;
  bool restoring_ = false;
  bool swallowRelease_ = false;
};

}  // namespace ui::playlist
