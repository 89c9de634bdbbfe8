/*
 * Implements the play list model over the play queue it owns. Rows are read from queue_->rows(),
 * and every reorder goes through applyOrder, which asks the queue to reorder and otherwise reloads
 * from the store. Drops are decoded in one of two ways: this list's own row numbers become a move,
 * and local file paths go to the window through filesDropped. The playing mark is kept apart from
 * the queue in playing_ and playingActive_, and only the rows it leaves and enters are repainted.
 * rowsChanged, called by the queue, resets the model and then emits rowsRebuilt so the view can
 * reapply the queue's selection.
 */
#include "ui/playlist/play_list_model.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

#include "store/cppsqlite3_db.h"

namespace ui::playlist {

PlayListModel::PlayListModel(CppSQLite3DB& store, Global& settings, playqueue::PlayQueueEvent& window, QObject* parent)
    : QAbstractListModel(parent), store_(store), window_(window) {
  // The queue is built in the body with this model as its event receiver, so its notices and row
  // changes come back through the PlayQueueEvent overrides declared in the header.
  queue_ = std::make_unique<playqueue::PlayQueue>(store, settings, *this);
}

PlayListModel::~PlayListModel() = default;

PlayItem* PlayListModel::itemAt(int row) const {
  const auto& rows = queue_->rows();
  // Any row outside the visible rows, such as -1 from an invalid index or rowCount from a drop
  // past the end, gives null; data(), dropMimeData and moveItems rely on that.
  return row >= 0 && row < int(rows.size()) ? rows[size_t(row)].item : nullptr;
}

// Linear search over the visible rows only; an item filtered out by the search text, or not in the
// queue, gives -1.
int PlayListModel::rowOf(const PlayItem* item) const {
  const auto& rows = queue_->rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].item == item) return int(i);
  return -1;
}

void PlayListModel::setPlaying(PlayItem* item, bool active) {
  // Compared through playing(), so a change of the active flag alone also counts: the same item
  // going from active to inactive turns playing() from the item to null and repaints that row.
  const PlayItem* before = playing();
  playing_ = item;
  playingActive_ = active && item;
  if (before == playing()) return;
  // Both the old and the new row get a PlayingRole change; a null or filtered-out item has row -1
  // and is skipped.
  for (const PlayItem* p : {before, static_cast<const PlayItem*>(playing())}) {
    const int row = rowOf(p);
    if (row >= 0) emit dataChanged(index(row), index(row), {PlayingRole});
  }
}

void PlayListModel::rowsChanged() {
  // The queue reports only that its rows changed, so the whole model is reset; rowsRebuilt follows
  // endResetModel so the view restores selection on the new rows.
  beginResetModel();
  endResetModel();
  emit rowsRebuilt();
}

void PlayListModel::applyOrder(const std::vector<PlayItem*>& order) {
  // A reordering keeps the queue's walk (the song playing, the shuffle round) as it is.
  if (!queue_->reorder(order)) {
    // Not the queue's songs: the list is taken again from the store, the one sure source.
    PlayItem* current = queue_->current();
    // The song that was current before the reload is set again after it.
    queue_->loadFromStore();
    queue_->setCurrent(current);
  }
}

void PlayListModel::sort(SortKey key) {
  // Stored before sorting so the panel's label, read from sortKey() afterwards, shows the new key.
  sortKey_ = key;
  applyOrder(sortedOrder(queue_->order(), key));
}

void PlayListModel::moveItems(const std::vector<PlayItem*>& items, PlayItem* before) {
  if (items.empty()) return;
  const auto order = movedOrder(queue_->order(), items, before);
  // A move that changes nothing stops here. For example, with A B C, moving [B] before C gives
  // rest [A, C], then B is inserted before C, giving A B C again.
  if (order == queue_->order()) return;
  applyOrder(order);
  // songMoved is emitted only for a single item moved by hand, not for a group.
  if (items.size() == 1) emit songMoved();
}

int PlayListModel::removeDuplicates() {
  // Duplicates are searched in the whole queue order, not only in the filtered rows.
  const auto victims = duplicates(queue_->order());
  if (victims.empty()) return 0;
  // The queue removes its selected rows in one transaction; every duplicate must be a row, so
  // the search filter is lifted first.
  if (!queue_->searchText().empty()) queue_->setSearchText({});
  // The selection is cleared first so that only the duplicates are selected when removeSelected
  // runs.
  queue_->clearSelection();
  for (PlayItem* p : victims) queue_->setRowSelected(rowOf(p), true);
  queue_->removeSelected(false);
  return int(victims.size());
}

int PlayListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children.
  return parent.isValid() ? 0 : int(queue_->rows().size());
}

QVariant PlayListModel::data(const QModelIndex& index, int role) const {
  const PlayItem* item = itemAt(index.row());
  if (!item) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      QString t = QString::fromStdString(item->title_);
      // Only the accessible text adds " - artist", and only when an artist is set; the shown title
      // stays bare.
      if (role == Qt::AccessibleTextRole && !item->artist_.empty()) t += QStringLiteral(" - ") + QString::fromStdString(item->artist_);
      return t;
    }
    case ArtistRole: return QString::fromStdString(item->artist_);
    case AdultRole: return item->adultYN_ == PlayItem::kAdultOnly;
    case PlayingRole: return item == playing();
    // The item pointer travels as void* for code that needs the PlayItem behind a row.
    case ItemRole: return QVariant::fromValue(static_cast<void*>(const_cast<PlayItem*>(item)));
    default: return {};
  }
}

Qt::ItemFlags PlayListModel::flags(const QModelIndex& index) const {
  // Rows are not drop targets themselves, so a drop lands between rows or on the empty space below
  // them.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList PlayListModel::mimeTypes() const { return {QString::fromLatin1(kRowsMime), QStringLiteral("text/uri-list")}; }

QMimeData* PlayListModel::mimeData(const QModelIndexList& indexes) const {
  auto* mime = new QMimeData;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // Rows are written as qint32 in the order the view passes them; dropMimeData puts them back into
  // list order.
  for (const QModelIndex& i : indexes) out << qint32(i.row());
  mime->setData(QString::fromLatin1(kRowsMime), bytes);
  return mime;
}

bool PlayListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  // Own row drags and any drag with at least one local file are accepted; drags with only remote
  // URLs are refused.
  if (data->hasFormat(QString::fromLatin1(kRowsMime))) return true;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

bool PlayListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
  if (action == Qt::IgnoreAction) return true;
  if (data->hasFormat(QString::fromLatin1(kRowsMime))) {
    // Row numbers of this list's own drag; anything out of range is dropped silently.
    QByteArray bytes = data->data(QString::fromLatin1(kRowsMime));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    std::vector<PlayItem*> moved;
    // At most one more entry than there are rows is read, so a large payload cannot grow the moved
    // list without bound.
    while (!in.atEnd() && moved.size() <= queue_->rows().size()) {
      qint32 r = -1;
      in >> r;
      // A truncated or unreadable stream ends the loop; rows read so far are still moved.
      if (in.status() != QDataStream::Ok) break;
      if (PlayItem* p = itemAt(r)) moved.push_back(p);
    }
    // Keep the list's order among the moved items, whatever order the view handed them in.
    std::vector<PlayItem*> inOrder;
    for (PlayItem* p : queue_->order())
      if (std::find(moved.begin(), moved.end(), p) != moved.end()) inOrder.push_back(p);
    // A drop onto an item comes with row -1 and that item as parent, and means "before that item".
    // A drop below the last row has an invalid parent, so itemAt gives null and the items go to
    // the end.
    if (row < 0 && parent.isValid()) row = parent.row();
    moveItems(inOrder, itemAt(row));
    // The move is done here; the view must not remove the dragged rows afterwards.
    return false;
  }
  QStringList paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // Only local files are handed on; with none, the drop is refused.
  if (paths.isEmpty()) return false;
  emit filesDropped(paths);
  return true;
}

}  // namespace ui::playlist
