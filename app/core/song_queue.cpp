/*
 * Turns catalogue rows and local file paths into play items and appends them to the store's play
 * list, which holds both the queue's contents and its order. Items are handed to the store, and
 * callers keep only the returned pointers.
 */
#include "app/core/song_queue.h"

#include <filesystem>
#include <memory>

#include "app/core/window_side.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"

namespace core {

std::unique_ptr<PlayItem> makeSongItem(const net::api::SongRow& row) {
  auto item = std::make_unique<PlayItem>();
  item->status_ = PlayItem::kStatusNormal;
  item->mediaId_ = row.songId;
  item->albumId_ = row.albumId;
  item->albumName_ = row.album;
  item->title_ = row.song;
  item->artistId_ = row.artistId;
  item->artist_ = row.artist;
  // An empty or non-numeric duration gives 0 seconds instead of throwing: "215" gives 215, and
  // "abc" makes stoi throw, which is caught here.
  int seconds = 0;
  try {
    seconds = row.duration.empty() ? 0 : std::stoi(row.duration);
  } catch (...) {
    seconds = 0;
  }
  item->totalTime_ = item->duration_ = seconds;
  // Only the exact text "Y" marks the song adult-only; "y", an empty value or anything else leaves
  // 0.
  item->adultYN_ = row.adltYN == "Y" ? PlayItem::kAdultOnly : 0;
  return item;
}

// The limit is checked before each row, so a batch that reaches 1,000 songs shows one message and
// drops the rest. A failed add also ends the batch but keeps what was already added.
PlayItem* StoreSongQueue::addSongRows(const std::vector<net::api::SongRow>& rows) {
  PlayItem* first = nullptr;
  for (const auto& row : rows) {
    if (db_.playList_.size() >= kMaxSongs) {
      window_.showMessage(kPlayListFullMessage);
      break;
    }
    if (!Global::instance().allowDuplication_) {
      if (PlayItem* existing = db_.findMusicItemByMediaId(row.songId)) {
        // An existing duplicate can still be the returned first item, so a play command has
        // something to start from.
        if (!first) first = existing;
        continue;
      }
    }
    PlayItem* added = db_.addMusicItem(makeSongItem(row));
    if (!added) {
      window_.showMessage(kSongAddFailedMessage);
      break;
    }
    if (!first) first = added;
  }
  return first;
}

PlayItem* StoreSongQueue::addLocalFile(const std::string& path) {
  // No messages here. Because the duplicate check comes first, an entry already in the list is
  // returned even when the list is full.
  if (!Global::instance().allowDuplication_)
    if (PlayItem* existing = db_.findMusicItemByFileURI(path)) return existing;
  if (db_.playList_.size() >= kMaxSongs) return nullptr;
  auto item = std::make_unique<PlayItem>();
  item->status_ = PlayItem::kStatusNormal;
  item->fileURI_ = path;
  // For example, /music/a/b.mp3 gives the title b.mp3.
  item->title_ = std::filesystem::path(path).filename().string();
  return db_.addMusicItem(std::move(item));
}

// Returns a copy of the store's pointer list; the store keeps the items themselves.
std::vector<PlayItem*> StoreSongQueue::items() const { return db_.playList_; }
std::size_t StoreSongQueue::size() const { return db_.playList_.size(); }
void StoreSongQueue::clear() { db_.removeAllMusicItem(); }
void StoreSongQueue::noteStarted(PlayItem* item) { db_.setLastMusicItemOfUser(item); }

}  // namespace core
