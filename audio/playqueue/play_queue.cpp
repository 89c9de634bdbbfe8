/*
 * Keeps a play order (order_) over items owned by the store and chooses the store's song or video
 * calls by kind_. Items come from song lists or local files and go into the order by the add-type
 * setting. The queue is walked in order or by shuffle: pool_ holds items not yet drawn and
 * history_ holds items started. When the current item is removed, fallbackIndex_ keeps next and
 * previous working. Each change rebuilds the search-filtered rows_ and reports through events_,
 * and changes to the order are written back to the store by persistOrder.
 */
#include "audio/playqueue/play_queue.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "settings/global.h"
#include "media/picture/album_picture.h"
#include "store/store_transaction.h"
#include "audio/playqueue/play_queue_notices.h"
#include "media/containers/tag_reader.h"
#include "store/cppsqlite3_db.h"
#include "vexil/log.h"

namespace playqueue {
namespace {

std::string lowered(std::string text) {
  // ASCII only: bytes of multi-byte UTF-8 sequences are all >= 0x80 and stay as they are.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Trailing text is ignored: "215s" gives 215. Text with no leading number, a negative value or a
// value over a billion gives 0, so "abc" and "-5" both give 0.
int decimal(const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || v < 0 || v > 1'000'000'000) return 0;
  return static_cast<int>(v);
}

}  // namespace

// Text after the last backslash is returned; a slash is looked for only when there is no backslash
// at all; a path with neither comes back whole.
std::string fileNameOf(const std::string& path) {
  std::size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Default hooks: album pictures go through media::decodeAlbumPicture, and random numbers come from
// std::rand masked to 0..32767, as drawFromPool expects.
PlayQueue::PlayQueue(CppSQLite3DB& store, Global& settings, PlayQueueEvent& events, Kind kind)
    : store_(store),
      settings_(settings),
      events_(events),
      kind_(kind),
      pictureDecoder_([](const std::vector<std::uint8_t>& bytes, PlayPicture& image, std::uint32_t& color) {
        return media::decodeAlbumPicture(bytes, image, color);
      }),
      random_([] { return std::rand() & 0x7FFF; }) {}

// ---- store access by list kind ----

std::vector<PlayItem*>& PlayQueue::storeList() const {
  // Returns a reference to the store's own list, so its size is the count checked against
  // kMaxSongs, independent of order_.
  return kind_ == Kind::Songs ? store_.playList_ : store_.videoList_;
}

PlayItem* PlayQueue::storeAdd(std::unique_ptr<PlayItem> item) {
  return kind_ == Kind::Songs ? store_.addMusicItem(std::move(item)) : store_.addVideoItem(std::move(item));
}

bool PlayQueue::storeRemove(PlayItem* item) {
  return kind_ == Kind::Songs ? store_.removeMusicItem(item) : store_.removeVideoItem(item);
}

PlayItem* PlayQueue::storeFindByFile(const std::string& path) const {
  return kind_ == Kind::Songs ? store_.findMusicItemByFileURI(path) : store_.findVideoItemByFileURI(path);
}

PlayItem* PlayQueue::storeFindByMediaId(const std::string& id) const {
  return kind_ == Kind::Songs ? store_.findMusicItemByMediaId(id) : store_.findVideoItemByMediaId(id);
}

const char* PlayQueue::noNextText() const { return kind_ == Kind::Songs ? kNoNextSongNotice : kNoNextVideoNotice; }
const char* PlayQueue::noPreviousText() const {
  return kind_ == Kind::Songs ? kNoPreviousSongNotice : kNoPreviousVideoNotice;
}

bool PlayQueue::shuffle() const { return settings_.random_; }
int PlayQueue::repeat() const { return settings_.repeat_; }

// ---- loading ----

void PlayQueue::loadFromStore() {
  // Starts over from the store's order with no current item, empty history and no fallback; in
  // shuffle the pool is refilled with every item.
  order_ = storeList();
  pool_.clear();
  history_.clear();
  setCurrent(nullptr);
  fallbackIndex_ = -1;
  if (shuffle()) refillPool(nullptr);
  rebuildRows();
}

// Accepts only a permutation of the items already queued: the two lists must have the same size
// and the same pointers after sorting. Replacing one item with a second copy of another fails.
bool PlayQueue::reorder(const std::vector<PlayItem*>& order) {
  if (order.size() != order_.size()) return false;
  std::vector<PlayItem*> before = order_, after = order;
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  if (before != after) return false;
  order_ = order;
  persistOrder();
  rebuildRows();
  return true;
}

// ---- adding ----

int PlayQueue::indexOf(const PlayItem* item) const {
  if (!item) return -1;
  auto it = std::find(order_.begin(), order_.end(), item);
  return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

// Gives -1 while no stream is active, even when current_ is set, so additions then go as if
// nothing were playing.
int PlayQueue::playingIndex() const { return streamActive_ ? indexOf(current_) : -1; }

// With AddFirst, batch items go at batchIndex_, which advances after each, so a batch keeps its
// order at the front: adding A,B,C to [X,Y] gives [A,B,C,X,Y]. A single add goes to index 0.
// AddMid puts items after the playing row, and the clamp keeps any index within 0..size.
void PlayQueue::insertByAddType(PlayItem* item, bool inBatch) {
  auto insertAt = [&](int index) {
    index = std::clamp(index, 0, static_cast<int>(order_.size()));
    order_.insert(order_.begin() + index, item);
  };
  switch (settings_.playAddType_) {
    case Global::AddFirst:
      if (inBatch) {
        insertAt(batchIndex_);
        ++batchIndex_;
      } else {
        insertAt(0);
      }
      return;
    case Global::AddMid:
      if (inBatch) {
        if (batchIndex_ == 0) {
          order_.push_back(item);
        } else {
          insertAt(batchIndex_);
          ++batchIndex_;
        }
      } else {
        int playing = playingIndex();
        if (playing < 0) order_.push_back(item);
        else insertAt(playing + 1);
      }
      return;
    default:
      order_.push_back(item);
  }
}

// batchIndex_ is only valid between here and its reset to -1 below. With AddMid and song c playing
// in [a,b,c,d], batchIndex_ starts at 3, and adding X,Y gives [a,b,c,X,Y,d]; with nothing playing
// it is 0 and the batch is appended.
PlayItem* PlayQueue::addSongs(const std::vector<SongListEntry>& songs) {
  // Start the batch.
  bool batch = false;
  if (settings_.playAddType_ == Global::AddFirst) {
    batchIndex_ = 0;
    batch = true;
  } else if (settings_.playAddType_ == Global::AddMid) {
    int playing = playingIndex();
    batchIndex_ = playing < 0 ? 0 : playing + 1;
    batch = true;
  }

  PlayItem* result = nullptr;
  PlayItem* firstAdded = nullptr;
  for (const SongListEntry& song : songs) {
    // The limit counts the store's list, so hitting it stops the rest of the batch with one
    // notice.
    if (static_cast<int>(storeList().size()) >= kMaxSongs) {
      events_.showNotice(kLimitNotice);
      break;
    }
    // The result is the first newly stored song; when none is stored, it is the last duplicate
    // found.
    if (!settings_.allowDuplication_) {
      if (PlayItem* existing = storeFindByMediaId(song.songId)) {
        if (!firstAdded) result = existing;
        continue;
      }
    }
    auto item = std::make_unique<PlayItem>();
    item->mediaId_ = song.songId;
    item->albumId_ = song.albumId;
    item->albumName_ = song.album;
    item->title_ = song.song;
    item->artistId_ = song.artistId;
    item->artist_ = song.artist;
    // A duration that does not parse becomes 0 seconds.
    item->totalTime_ = item->duration_ = decimal(song.duration);
    item->adultYN_ = song.adltYN == "Y" ? PlayItem::kAdultOnly : 0;
    PlayItem* stored = storeAdd(std::move(item));
    if (!stored) {
      events_.showNotice(kAddFailedNotice);
      break;
    }
    insertByAddType(stored, batch);
    rebuildRows();
    if (!firstAdded) firstAdded = result = stored;
  }

  // End the batch.
  batchIndex_ = -1;
  // The order is written only when at least one new song was stored.
  if (firstAdded) persistOrder();
  if (shuffle()) {
    // The pool excludes the returned song, and the history starts over.
    refillPool(result);
    history_.clear();
  }
  return result;
}

// A duplicate or a failure leaves the rows, the stored order and the pool as they were.
PlayItem* PlayQueue::addLocalFile(const std::string& path, bool insert, bool showErrors) {
  bool added = false;
  PlayItem* result = addOneLocalFile(path, insert, showErrors, added);
  if (added) {
    rebuildRows();
    persistOrder();
    if (shuffle()) refillPool(current_);
  }
  return result;
}

std::vector<PlayItem*> PlayQueue::addLocalFiles(const std::vector<std::string>& paths, bool insert, bool showErrors) {
  std::vector<PlayItem*> results;
  results.reserve(paths.size());
  bool anyAdded = false;
  // One transaction and one write of the order for the whole batch: per file, a folder of a
  // thousand files would rewrite the order a thousand times.
  StoreTransaction transaction(store_);
  for (const std::string& path : paths) {
    bool added = false;
    results.push_back(addOneLocalFile(path, insert, showErrors, added));
    anyAdded = anyAdded || added;
  }
  // The order is written before the commit, so it is part of the same transaction.
  if (anyAdded) persistOrder();
  transaction.commit();
  if (anyAdded) {
    rebuildRows();
    if (shuffle()) refillPool(current_);
  }
  return results;
}

// added is true only when a new item was stored. Without duplicates allowed, a known path returns
// its item before the limit is checked.
PlayItem* PlayQueue::addOneLocalFile(const std::string& path, bool insert, bool showErrors, bool& added) {
  added = false;
  if (!settings_.allowDuplication_) {
    if (PlayItem* existing = storeFindByFile(path)) return existing;
  }
  if (static_cast<int>(storeList().size()) >= kMaxSongs) {
    if (showErrors) events_.showNotice(kLimitNotice);
    return nullptr;
  }
  std::optional<media::LocalTags> tags;
  // Names ending in .mp4, in any letter case, are never read, so they always fall to the
  // invalid-file branch below.
  if (!endsWith(lowered(path), ".mp4")) tags = media::readLocalTags(path);
  if (!tags) {
    vexil::log("PlayQueue::addLocalFile invalid file %s", path.c_str());
    if (showErrors) events_.showNotice(kInvalidMusicFileNotice);
    return nullptr;
  }

  auto item = std::make_unique<PlayItem>();
  item->fileURI_ = path;
  item->title_ = tags->title;
  item->artist_ = tags->artist;
  // Milliseconds are truncated to whole seconds: 215999 gives 215.
  item->totalTime_ = item->duration_ = tags->durationMs / 1000;
  if (!tags->picture.empty() && pictureDecoder_) {
    std::uint32_t color = 0;
    // If decoding fails, the image is cleared and the album type and colour keep their defaults.
    if (pictureDecoder_(tags->picture, item->albumImage_, color)) {
      item->albumType_ = 1;
      item->albumColor_ = color;
    } else {
      item->albumImage_.clear();
    }
  }
  // Falls back to the file name when the tags carry no title.
  if (item->title_.empty()) item->title_ = fileNameOf(path);

  PlayItem* stored = storeAdd(std::move(item));
  if (!stored) {
    if (showErrors) events_.showNotice(kAddLocalFailedNotice);
    return nullptr;
  }
  // insertByAddType is called as a single add, so with AddFirst each file of addLocalFiles goes to
  // index 0: files a,b,c end up as [c,b,a].
  if (insert) insertByAddType(stored, false);
  else order_.push_back(stored);
  added = true;
  return stored;
}

// Searches from the end, so with duplicates allowed the last matching item is found.
PlayItem* PlayQueue::findByFilePath(const std::string& path) const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if ((*it)->fileURI_ == path) return *it;
  return nullptr;
}

// ---- shuffle ----

void PlayQueue::refillPool(const PlayItem* exclude) {
  // A null exclude leaves every queued item in the pool.
  pool_.clear();
  for (PlayItem* p : order_)
    if (p != exclude) pool_.push_back(p);
}

// Items taken out of the queue may still be in the pool or the history; they are never handed
// out again (the store frees them some time after removal).
void PlayQueue::purgeShuffle() {
  auto gone = [this](PlayItem* p) { return indexOf(p) < 0; };
  std::erase_if(pool_, gone);
  std::erase_if(history_, gone);
}

// Each drawn item leaves the pool, so every item is drawn once per refill. A single remaining item
// is returned even if it is the current one.
PlayItem* PlayQueue::drawFromPool(bool avoidCurrent) {
  if (pool_.empty()) return nullptr;
  if (pool_.size() == 1) {
    PlayItem* only = pool_.front();
    pool_.clear();
    return only;
  }
  std::size_t index = static_cast<std::size_t>(random_() & 0x7FFF) % pool_.size();
  // Takes the next slot instead: pool [A,cur,B] with random 4 gives 4 % 3 = 1, which is cur, so
  // index 2 and B is drawn.
  if (avoidCurrent && pool_[index] == current_) index = (index + 1) % pool_.size();
  PlayItem* taken = pool_[index];
  pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(index));
  return taken;
}

// The history is dropped either way; turning shuffle on refills the pool with everything but the
// current item.
void PlayQueue::setShuffle(bool on) {
  settings_.random_ = on;
  history_.clear();
  if (on) refillPool(current_);
  else pool_.clear();
}

void PlayQueue::setRepeat(int mode) {
  // Values outside RepeatNone..RepeatSingle are pinned to the nearer end.
  settings_.repeat_ = std::clamp(mode, static_cast<int>(Global::RepeatNone), static_cast<int>(Global::RepeatSingle));
}

// ---- walking ----

PlayItem* PlayQueue::next() {
  // In order the walk wraps from the last item to the first.
  if (order_.empty()) return nullptr;
  if (!shuffle()) {
    int index = indexOf(current_);
    if (index >= 0) return order_[(static_cast<std::size_t>(index) + 1) % order_.size()];
    // The current item was taken out, and its old index now holds the item that followed it:
    // removing c from [a,b,c,d] leaves fallback 2, so d comes next.
    if (fallbackIndex_ >= 0 && fallbackIndex_ < static_cast<int>(order_.size())) return order_[fallbackIndex_];
    return order_.front();
  }
  purgeShuffle();
  // Once every item has been drawn, the pool is refilled without the current song, so a new round
  // starts.
  if (pool_.empty()) refillPool(current_);
  // A queue of the current song alone: it follows itself.
  if (pool_.empty()) return indexOf(current_) >= 0 ? current_ : order_.front();
  return drawFromPool(true);
}

// Returns null at the end of the order. In shuffle, the pool is not refilled, so null means every
// item has been drawn; the current item may also be drawn here.
PlayItem* PlayQueue::nextNoWrap() {
  if (order_.empty()) return nullptr;
  if (!shuffle()) {
    int index = indexOf(current_);
    if (index >= 0) return index + 1 < static_cast<int>(order_.size()) ? order_[index + 1] : nullptr;
    if (fallbackIndex_ >= 0 && fallbackIndex_ < static_cast<int>(order_.size())) return order_[fallbackIndex_];
    return nullptr;
  }
  purgeShuffle();
  return drawFromPool(false);
}

// In order, the walk from the first item wraps to the last.
PlayItem* PlayQueue::previous() {
  if (!shuffle()) {
    if (order_.empty()) return nullptr;
    int index = indexOf(current_);
    if (index > 0) return order_[index - 1];
    if (index == 0) return order_.back();
    if (fallbackIndex_ >= 0 && fallbackIndex_ < static_cast<int>(order_.size())) return order_[fallbackIndex_];
    return order_.front();
  }
  purgeShuffle();
  // The last history entry is the playing song, pushed by songStarted, so the entry before it is
  // the previous one: history [A,B,C] returns B and leaves [A].
  if (history_.size() >= 2) {
    PlayItem* back = history_[history_.size() - 2];
    // Both go: the song is pushed again when it starts.
    history_.resize(history_.size() - 2);
    return back;
  }
  // With too little history, RepeatAll starts the history over and draws a fresh song instead.
  if (repeat() == Global::RepeatAll) {
    history_.clear();
    return next();
  }
  return nullptr;
}

void PlayQueue::noSong(bool nextDirection) {
  events_.showNotice(nextDirection ? noNextText() : noPreviousText());
  // The stop request carries the current media id followed by ",Stop".
  events_.stopForNoSong(currentMediaId_ + ",Stop");
}

PlayItem* PlayQueue::nextCommand() {
  PlayItem* item = next();
  if (!item) noSong(true);
  return item;
}

PlayItem* PlayQueue::previousCommand() {
  PlayItem* item = previous();
  if (!item) noSong(false);
  return item;
}

// Returns true once, when the position first equals the length. Repeated or overshooting positions
// are ignored: with length 200, 199 gives false, 200 gives true, and 200 again gives false.
// songStarted resets lastPosition_ to -1.
bool PlayQueue::reportPosition(int position, int length) {
  if (position == lastPosition_ || position > length) return false;
  lastPosition_ = position;
  return position == length;
}

// RepeatSingle replays the current item only while the store still lists it; RepeatNone stops at
// the end of the order; each null result raises the no-next notice.
PlayItem* PlayQueue::songEnded() {
  PlayItem* item = nullptr;
  switch (repeat()) {
    case Global::RepeatSingle: {
      const auto& list = storeList();
      if (current_ && std::find(list.begin(), list.end(), current_) != list.end()) item = current_;
      break;
    }
    case Global::RepeatAll:
      item = next();
      break;
    default:
      item = nextNoWrap();
  }
  if (!item) noSong(true);
  return item;
}

// Also records the last music item in the store and selects and shows the song's row.
void PlayQueue::songStarted(PlayItem* item) {
  if (!item) return;
  setCurrent(item);
  lastPosition_ = -1;
  if (shuffle()) history_.push_back(item);
  if (kind_ == Kind::Songs) store_.setLastMusicItemOfUser(item);
  selectItem(item);
}

// ---- removing ----

void PlayQueue::takeOut(PlayItem* item) {
  // Keeps fallbackIndex_ on the same slot: removing the current item stores its index, and
  // removing an earlier item shifts the fallback down, so fallback 3 becomes 2 after removing
  // index 1.
  int index = indexOf(item);
  if (index < 0) return;
  if (item == current_) fallbackIndex_ = index;
  else if (fallbackIndex_ > index) --fallbackIndex_;
  order_.erase(order_.begin() + index);
  std::erase(pool_, item);
  std::erase(history_, item);
}

// Falls back to the cursor row only when cursorAllowed is set and the cursor points at a row.
bool PlayQueue::removeSelected(bool cursorAllowed) {
  std::vector<PlayItem*> victims = selection();
  if (victims.empty()) {
    if (!cursorAllowed || cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size())) {
      events_.showNotice(kind_ == Kind::Songs ? kSelectSongNotice : kSelectVideoNotice);
      return false;
    }
    victims.push_back(rows_[cursor_].item);
  }
  bool removed = false;
  StoreTransaction transaction(store_);
  for (PlayItem* item : victims) {
    if (!storeRemove(item)) continue;  // still stored: it stays in the queue too
    takeOut(item);
    removed = true;
  }
  transaction.commit();
  rebuildRows();
  return removed;
}

bool PlayQueue::removeItem(PlayItem* item) {
  // Items not in the order are refused before the store is touched.
  if (!item || indexOf(item) < 0) return false;
  StoreTransaction transaction(store_);
  bool removed = storeRemove(item);
  transaction.commit();
  if (removed) takeOut(item);
  rebuildRows();
  return removed;
}

// ---- rows ----

void PlayQueue::rebuildRows() {
  // Selection is carried over by item, but only from visible rows, so items the search hides lose
  // their selection. Rows match when the search text occurs in the lowered title or artist.
  std::vector<PlayItem*> selected = selection();
  rows_.clear();
  for (PlayItem* p : order_) {
    if (!search_.empty() && lowered(p->title_).find(search_) == std::string::npos &&
        lowered(p->artist_).find(search_) == std::string::npos)
      continue;
    rows_.push_back({p, std::find(selected.begin(), selected.end(), p) != selected.end()});
  }
  // The cursor is pinned to the last row, which is -1 when no row is left.
  if (cursor_ >= static_cast<int>(rows_.size())) cursor_ = static_cast<int>(rows_.size()) - 1;
  events_.rowsChanged();
  events_.countChanged(countText());
}

void PlayQueue::persistOrder() {
  // Keep the database's order the queue's order, so the list comes back the same after a restart.
  if (kind_ == Kind::Songs) store_.reorderMusicItems(order_);
  else store_.reorderVideoItems(order_);
}

void PlayQueue::setSearchText(const std::string& text) {
  search_ = lowered(text);
  rebuildRows();
}

void PlayQueue::setRowSelected(int row, bool selected) {
  // Rows out of range are ignored.
  if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[row].selected = selected;
}

void PlayQueue::clearSelection() {
  for (Row& r : rows_) r.selected = false;
}

std::vector<PlayItem*> PlayQueue::selection() const {
  std::vector<PlayItem*> out;
  for (const Row& r : rows_)
    if (r.selected) out.push_back(r.item);
  return out;
}

// An empty row list gives a cursor of -1.
void PlayQueue::setCursor(int row) { cursor_ = std::clamp(row, -1, static_cast<int>(rows_.size()) - 1); }

// Only the item's row stays selected. When the item has no visible row, the cursor stays put and
// showRow gets -1.
void PlayQueue::selectItem(PlayItem* item) {
  int row = -1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].selected = rows_[i].item == item;
    if (rows_[i].selected) row = static_cast<int>(i);
  }
  if (row >= 0) cursor_ = row;
  events_.showRow(row);
}

std::string PlayQueue::countText() const {
  // Gives an empty string for an empty queue, or the count in brackets, such as "(3)".
  return order_.empty() ? std::string() : "(" + std::to_string(order_.size()) + ")";
}

}  // namespace playqueue
