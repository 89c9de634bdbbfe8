#pragma once
// The play list as a Qt model: the rows of the play queue (the queue order filtered by the search
// text) for the list view, with drag-and-drop of rows (a move in the queue order) and of files
// from a file manager (handed to the window, which adds them as the list menu's add commands do).
// It owns the play queue and is the queue's event receiver: row changes become a model reset,
// notices and the stop when no song follows go on to the window's receiver.
//
// Everything runs on the GUI thread. Fields: queue_ and playing_ are touched only there.
#include <QAbstractListModel>
#include <QStringList>
#include <memory>

#include "audio/playqueue/play_queue.h"
#include "ui/playlist/play_list_order.h"

namespace ui::playlist {

class PlayListModel : public QAbstractListModel, public playqueue::PlayQueueEvent {
  Q_OBJECT
public:
  enum Role { ItemRole = Qt::UserRole + 1, ArtistRole, AdultRole, PlayingRole };
  static constexpr const char* kRowsMime = "application/x-zemyo-play-rows";

  PlayListModel(CppSQLite3DB& store, Global& settings, playqueue::PlayQueueEvent& window, QObject* parent = nullptr);
  ~PlayListModel() override;

  playqueue::PlayQueue& queue() { return *queue_; }
  CppSQLite3DB& store() { return store_; }
  PlayItem* itemAt(int row) const;
  int rowOf(const PlayItem* item) const;

  // The song the engine plays, and whether it plays now (the row shows the playing bars).
  void setPlaying(PlayItem* item, bool active);
  PlayItem* playing() const { return playingActive_ ? playing_ : nullptr; }

  // Puts the queue into `order`, keeps the current song, stores the positions 1, 2, 3 ...
  void applyOrder(const std::vector<PlayItem*>& order);
  void sort(SortKey key);
  SortKey sortKey() const { return sortKey_; }
  // Moves the items before `before` (null: to the end).
  void moveItems(const std::vector<PlayItem*>& items, PlayItem* before);
  // Removes every song that repeats an earlier one, in one store transaction; the count removed.
  int removeDuplicates();

  // QAbstractListModel
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // PlayQueueEvent
  void showNotice(const std::string& text) override { window_.showNotice(text); }
  void stopForNoSong(const std::string& lastAction) override { window_.stopForNoSong(lastAction); }
  void rowsChanged() override;
  void countChanged(const std::string& text) override { emit countTextChanged(QString::fromStdString(text)); }
  void showRow(int row) override { emit rowShown(row); }

signals:
  void countTextChanged(const QString& text);
  // The queue selected this row (-1: filtered out); the view selects and scrolls to it.
  void rowShown(int row);
  // The queue rows were rebuilt; the view restores its selection from them.
  void rowsRebuilt();
  // Local files or folders dropped on the list.
  void filesDropped(const QStringList& paths);
  // One song was moved to a new place by hand.
  void songMoved();

private:
  CppSQLite3DB& store_;
  playqueue::PlayQueueEvent& window_;
  std::unique_ptr<playqueue::PlayQueue> queue_;
  PlayItem* playing_ = nullptr;
  bool playingActive_ = false;
  SortKey sortKey_ = SortKey::AddedAscending;
};

}  // namespace ui::playlist
