/*
 * Draws and drives the play list. PlayListDelegate paints each row: the check box, playing bars,
 * adult mark and the elided title and artist columns. It also supplies the geometry the view uses
 * for hit tests and tool tips. PlayListView keeps Qt's selection model and the queue's row flags
 * in step both ways: restoreSelection copies the queue into the view with restoring_ set so
 * selectionChanged does not write back, and changes made by the user go the other way through
 * writeSelectionToQueue. stepBars animates the playing bars by invalidating only their strip,
 * which paintEvent then redraws alone.
 */
#include "ui/playlist/play_list_view.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QPaintEvent>
#include <QToolTip>

#include "store/play_item.h"
#include "ui/playlist/play_list_model.h"
#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"
#include "ui/widgets/skin_check.h"

namespace ui::playlist {

QRect PlayListDelegate::titleRect(const QRect& r, bool playing, bool adult) {
  const int shift = (playing ? 20 : 0) + (adult ? 20 : 0);
  // The title starts after the 34 pixel check column, 20 more each for the bars and the adult
  // mark, and ends 8 pixels before the artist column. For a row from x 0 to 399 with bars and no
  // mark, the artist column starts at 399 - 120 = 279, so the title runs from 54 to 271.
  return QRect(QPoint(r.left() + 34 + shift, r.top()), QPoint(artistRect(r).left() - 8, r.bottom()));
}

QRect PlayListDelegate::artistRect(const QRect& r) {
  // The artist column grows with the list (a third of it) but never below 95 pixels.
  const int w = std::max(95, r.width() * 3 / 10);
  return QRect(QPoint(r.right() - w, r.top()), QPoint(r.right() - 8, r.bottom()));
}

void PlayListDelegate::paint(QPainter* g, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& p = skin::palette();
  const QRect r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const bool playing = index.data(PlayListModel::PlayingRole).toBool();
  const bool adult = index.data(PlayListModel::AdultRole).toBool();
  // hoverRow is kept by the view's mouse handlers; -1 means no row is under the pointer.
  const bool hot = index.row() == hoverRow;
  g->fillRect(r, rowColour(selected, hot, playing));

  // The row's check box shows checked exactly when the row is selected.
  paintCheckBox(*g, QRectF(r.left() + 10, r.top() + 7, 14, 14), selected, hot, true);
  int x = r.left() + 34;
  if (playing) {
    paintBars(*g, r, selected);
    x += 20;
  }
  if (adult) {
    skin::paintGlyph(*g, skin::Glyph::Adult, QRectF(x, r.top() + 7, 14, 14), Qt::white);
  }
  QFont f = option.font;
  f.setBold(playing);
  g->setFont(f);
  const QFontMetrics fm(f);
  // Drawn only after the bars and mark are placed; titleRect applies the same shifts as x above,
  // so the text never overlaps them.
  const QRect title = titleRect(r, playing, adult);
  g->setPen(p.text);
  g->drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
              fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
  const QRect artist = artistRect(r);
  // The artist is dimmed except on a selected row.
  g->setPen(selected ? p.text : p.textDim);
  g->drawText(artist, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
              fm.elidedText(index.data(PlayListModel::ArtistRole).toString(), Qt::ElideRight, artist.width()));
}

QColor PlayListDelegate::rowColour(bool selected, bool hot, bool playing) const {
  const auto& p = skin::palette();
  // Selection wins over hover and playing; hover and playing share one lighter tint.
  if (selected) return skin::mix(p.accent, p.panel, 55);
  return hot || playing ? skin::mix(Qt::white, p.panel, 7) : p.panel;
}

void PlayListDelegate::paintBars(QPainter& g, const QRect& row, bool selected) const {
  const QRect strip = barsStrip(row);
  g.save();
  g.setPen(Qt::NoPen);
  g.setBrush(selected ? QColor(Qt::white) : skin::palette().accent);
  for (int i = 0; i < 3; ++i) {
    const int drop = bars[size_t(i)];
    // Three bars, each 2 pixels wide and 4 pixels apart; each bar's drop lowers its top and
    // shortens it by that much, so a drop of 3 starts the bar 3 pixels below the strip's top.
    g.drawRect(QRect(strip.left() + 4 * i, strip.top() + drop, 2, strip.height() - drop));
  }
  g.restore();
}

PlayListView::PlayListView(QWidget* parent) : SkinListView(parent) {
  delegate_ = new PlayListDelegate(this);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  // Without overwrite mode, drops land between rows, which dropMimeData turns into a move.
  setDragDropOverwriteMode(false);
  setAccessibleName(QStringLiteral("재생목록"));
  setEmptyTexts({QStringLiteral("재생목록에 추가된 곡이 없습니다."), QStringLiteral("감상하실 곡을 선택해 주세요.")});
}

void PlayListView::setPlayListModel(PlayListModel* model) {
  model_ = model;
  setModel(model);
  connect(model, &PlayListModel::rowsRebuilt, this, &PlayListView::restoreSelection);
  // The queue's chosen row is selected again from the queue's flags, then scrolled into view
  // unless it is filtered out (-1).
  connect(model, &PlayListModel::rowShown, this, [this](int row) {
    restoreSelection();
    if (row >= 0) scrollTo(model_->index(row), QAbstractItemView::EnsureVisible);
  });
  // After each reset, the empty-list texts switch between the texts for an empty list and the one
  // for a search that found nothing.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    setEmptyTexts(model_->queue().searchText().empty()
                      ? QStringList{QStringLiteral("재생목록에 추가된 곡이 없습니다."),
                                    QStringLiteral("감상하실 곡을 선택해 주세요.")}
                      : QStringList{QStringLiteral("검색 결과가 없습니다.")});
  });
  restoreSelection();
}

void PlayListView::restoreSelection() {
  if (!model_) return;
  // Set while the selection is written from the queue so that selectionChanged does not write it
  // straight back.
  restoring_ = true;
  QItemSelection sel;
  const auto& rows = model_->queue().rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].selected) sel.select(model_->index(int(i)), model_->index(int(i)));
  selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  if (model_->queue().cursor() >= 0)
    selectionModel()->setCurrentIndex(model_->index(model_->queue().cursor()), QItemSelectionModel::NoUpdate);
  restoring_ = false;
  // sel.size() counts ranges, not rows; it only decides whether the selected rows need counting at
  // all.
  emit selectionCountChanged(int(sel.size() ? selectionModel()->selectedRows().size() : 0), model_->rowCount());
}

void PlayListView::writeSelectionToQueue() {
  auto& q = model_->queue();
  const int n = model_->rowCount();
  // Every visible row's flag is written, so rows deselected in the view are cleared in the queue
  // too.
  for (int i = 0; i < n; ++i) q.setRowSelected(i, selectionModel()->isRowSelected(i, {}));
  if (currentIndex().isValid()) q.setCursor(currentIndex().row());
}

void PlayListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  SkinListView::selectionChanged(selected, deselected);
  if (!model_ || restoring_) return;
  writeSelectionToQueue();
  emit selectionCountChanged(int(selectionModel()->selectedRows().size()), model_->rowCount());
}

// False for an empty list, so select-all on an empty list selects and does not clear.
bool PlayListView::allSelected() const {
  return model_ && model_->rowCount() > 0 && int(selectionModel()->selectedRows().size()) == model_->rowCount();
}

void PlayListView::toggleSelectAll() {
  if (!model_) return;
  if (allSelected()) clearSelection();
  else selectAll();
}

void PlayListView::mousePressEvent(QMouseEvent* e) {
  const QModelIndex idx = indexAt(e->position().toPoint());
  // A left click in the check zone toggles that row alone. The release is swallowed so the base
  // class does not turn the click into a single selection.
  if (idx.isValid() && e->button() == Qt::LeftButton &&
      PlayListDelegate::checkZone(visualRect(idx)).contains(e->position().toPoint())) {
    // The row's check box toggles that row alone and leaves the others as they are.
    selectionModel()->select(idx, QItemSelectionModel::Toggle);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    swallowRelease_ = true;
    return;
  }
  // A left click below the last row clears the selection instead of starting a rubber band or
  // drag.
  if (!idx.isValid() && e->button() == Qt::LeftButton) {
    clearSelection();  // below the last row: nothing stays selected
    return;
  }
  SkinListView::mousePressEvent(e);
}

void PlayListView::mouseReleaseEvent(QMouseEvent* e) {
  if (swallowRelease_) {
    swallowRelease_ = false;
    return;
  }
  SkinListView::mouseReleaseEvent(e);
}

void PlayListView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (!idx.isValid() || e->button() != Qt::LeftButton) return;
  // A double click in the check zone counts as one more toggle, so two quick clicks there toggle
  // twice instead of playing the row.
  if (PlayListDelegate::checkZone(visualRect(idx)).contains(e->position().toPoint())) return mousePressEvent(e);
  selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
  emit playRequested(model_->itemAt(idx.row()));
}

void PlayListView::mouseMoveEvent(QMouseEvent* e) {
  const int row = indexAt(e->position().toPoint()).row();
  if (row != delegate_->hoverRow) {
    const int before = delegate_->hoverRow;
    delegate_->hoverRow = row;
    // Only the old and new hover rows are repainted; -1 means no row and is skipped.
    if (before >= 0) viewport()->update(visualRect(model_->index(before)));
    if (row >= 0) viewport()->update(visualRect(model_->index(row)));
  }
  SkinListView::mouseMoveEvent(e);
}

void PlayListView::leaveEvent(QEvent* e) {
  // The hover tint is taken off the last row when the pointer leaves.
  if (delegate_->hoverRow >= 0 && model_) viewport()->update(visualRect(model_->index(delegate_->hoverRow)));
  delegate_->hoverRow = -1;
  SkinListView::leaveEvent(e);
}

void PlayListView::keyPressEvent(QKeyEvent* e) {
  // Return or Enter plays the current row; other keys keep their list behaviour.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    emit playRequested(model_->itemAt(currentIndex().row()));
    return;
  }
  SkinListView::keyPressEvent(e);
}

void PlayListView::contextMenuEvent(QContextMenuEvent* e) {
  // The event's position is in view coordinates and is mapped into the viewport for indexAt.
  const QModelIndex idx = indexAt(viewport()->mapFrom(this, e->pos()));
  if (!idx.isValid()) return;
  // A right click on an unselected row selects only that row; on a selected row the
  // multi-selection stays, so the menu acts on all of it.
  if (!selectionModel()->isSelected(idx)) selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
  emit contextMenuRequested(model_->itemAt(idx.row()), e->globalPos());
}

bool PlayListView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip && model_) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex idx = indexAt(help->pos());
    if (PlayItem* item = model_->itemAt(idx.row())) {
      const QRect r = visualRect(idx);
      const bool playing = idx.data(PlayListModel::PlayingRole).toBool();
      const bool adult = idx.data(PlayListModel::AdultRole).toBool();
      QString tip;
      if (PlayListDelegate::titleRect(r, playing, adult).contains(help->pos()))
        tip = QStringLiteral("곡명: ") + QString::fromStdString(item->title_);
      else if (PlayListDelegate::artistRect(r).contains(help->pos()))
        tip = QStringLiteral("아티스트명: ") + QString::fromStdString(item->artist_);
      // The tip depends on the column under the pointer and is tied to the row's rectangle. The
      // event counts as handled over any row, so the default item tip never shows.
      if (!tip.isEmpty()) QToolTip::showText(help->globalPos(), tip, viewport(), r);
      else QToolTip::hideText();
      return true;
    }
  }
  return SkinListView::viewportEvent(e);
}

void PlayListView::setAnimating(bool on) { animating_ = on; }

QModelIndex PlayListView::playingIndex() const {
  // No row when there is no model or nothing plays.
  const int row = model_ ? model_->rowOf(model_->playing()) : -1;
  return row < 0 ? QModelIndex() : model_->index(row);
}

void PlayListView::stepBars() {
  // A hidden or minimised list, or one whose playing row is scrolled away, is not painted at all.
  if (!animating_ || !isVisible() || window()->isMinimized()) return;
  const QModelIndex playing = playingIndex();
  const QRect row = playing.isValid() ? visualRect(playing) : QRect();
  if (!row.isValid() || !viewport()->rect().intersects(row)) return;
  // Reports come every 150 ms: two of them make the bars' step, give or take the reports' jitter.
  if (barsChanged_.isValid() && barsChanged_.elapsed() < 280) return;
  barsChanged_.start();
  auto* rng = QRandomGenerator::global();
  // The first bar drops up to 9 pixels and the other two up to 7.
  delegate_->bars = {int(rng->bounded(10)), int(rng->bounded(8)), int(rng->bounded(8))};
  // Only the strip is invalidated, which paintEvent recognises as a bars step.
  viewport()->update(PlayListDelegate::barsStrip(row));
}

void PlayListView::paintEvent(QPaintEvent* e) {
  // A bars step alone paints the strip on the row's colour: the row's texts are not laid out again.
  const QModelIndex playing = playingIndex();
  const QRect row = playing.isValid() ? visualRect(playing) : QRect();
  const QRect strip = PlayListDelegate::barsStrip(row);
  // The shortcut is taken only when the whole dirty region lies inside the strip; any other
  // repaint goes through the delegate.
  if (row.isValid() && strip.contains(e->region().boundingRect())) {
    const bool selected = selectionModel() && selectionModel()->isSelected(playing);
    QPainter g(viewport());
    // The strip is filled with the row's colour first, because the delegate does not repaint it
    // here.
    g.fillRect(strip, delegate_->rowColour(selected, playing.row() == delegate_->hoverRow, true));
    delegate_->paintBars(g, row, selected);
    return;
  }
  SkinListView::paintEvent(e);
}

void PlayListView::dragEnterEvent(QDragEnterEvent* e) {
  // Dragged files from outside, meaning URLs without this list's row format, are accepted as a
  // copy. This list's own row drags go to the base class as a move.
  if (e->mimeData()->hasUrls() && !e->mimeData()->hasFormat(QString::fromLatin1(PlayListModel::kRowsMime))) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return;
  }
  SkinListView::dragEnterEvent(e);
}

void PlayListView::dragMoveEvent(QDragMoveEvent* e) {
  // The base class runs first to place the drop indicator; the action is then set to copy for file
  // drags.
  SkinListView::dragMoveEvent(e);
  if (e->mimeData()->hasUrls() && !e->mimeData()->hasFormat(QString::fromLatin1(PlayListModel::kRowsMime))) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  }
}

}  // namespace ui::playlist
