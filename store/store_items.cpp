// Ownership of play items and the in-memory lookups on the lists.
#include <algorithm>

#include "store/cppsqlite3_db.h"

void CppSQLite3DB::freeAllItems() {
  // Deletes every item owned by the four lists. The in-use pointers are cleared because they may
  // point at deleted items, and downloadList_ is emptied without deleting its entries.
  for (auto* list : {&playList_, &videoList_, &relatedVideoList_, &removedItems_}) {
    for (PlayItem* p : *list) delete p;
    list->clear();
  }
  musicItemInUse_ = nullptr;
  videoItemInUse_ = nullptr;
  downloadList_.clear();
}

void CppSQLite3DB::moveToRemoved(PlayItem* item) {
  removedItems_.push_back(item);
  trimRemovedItems();
}

// Other parts may still hold a pointer to an item just taken out of a list (the song playing,
// a pending report), so removed items are freed only once 100 newer removals have followed.
void CppSQLite3DB::trimRemovedItems() {
  // The oldest removals are freed first and items still in use are skipped. If every surplus item
  // is in use, the loop stops and the list stays over the limit.
  while (removedItems_.size() > kRemovedItemsKept) {
    auto it = std::find_if(removedItems_.begin(), removedItems_.end(), [this](const PlayItem* p) {
      return p != musicItemInUse_ && p != videoItemInUse_;
    });
    if (it == removedItems_.end()) break;
    PlayItem* victim = *it;
    removedItems_.erase(it);
    delete victim;
  }
}

namespace {

// The member pointer lets one linear search serve both fileURI_ and mediaId_, and the first match
// wins.
PlayItem* findBy(const std::vector<PlayItem*>& list, const std::string PlayItem::*field,
                 const std::string& value) {
  for (PlayItem* p : list)
    if (p->*field == value) return p;
  return nullptr;
}

}  // namespace

PlayItem* CppSQLite3DB::findMusicItemByFileURI(const std::string& path) const {
  return findBy(playList_, &PlayItem::fileURI_, path);
}

PlayItem* CppSQLite3DB::findVideoItemByFileURI(const std::string& path) const {
  return findBy(videoList_, &PlayItem::fileURI_, path);
}

PlayItem* CppSQLite3DB::findMusicItemByMediaId(const std::string& mediaId) const {
  // An empty media id matches nothing, so items without one are never taken for each other.
  return mediaId.empty() ? nullptr : findBy(playList_, &PlayItem::mediaId_, mediaId);
}

PlayItem* CppSQLite3DB::findVideoItemByMediaId(const std::string& mediaId) const {
  return mediaId.empty() ? nullptr : findBy(videoList_, &PlayItem::mediaId_, mediaId);
}

bool CppSQLite3DB::hasVideoItem(const PlayItem* item) const {
  return std::find(videoList_.begin(), videoList_.end(), item) != videoList_.end();
}

bool CppSQLite3DB::occursAgainAfter(const std::vector<PlayItem*>& list, const PlayItem& item, int position) {
  // A negative position scans the whole list; otherwise the scan starts after it, so position 2
  // checks from index 3. An empty key on the item never matches.
  for (size_t i = position < 0 ? 0 : static_cast<size_t>(position) + 1; i < list.size(); ++i) {
    const PlayItem* p = list[i];
    if (!item.mediaId_.empty() && p->mediaId_ == item.mediaId_) return true;
    if (!item.fileURI_.empty() && p->fileURI_ == item.fileURI_) return true;
  }
  return false;
}

PlayItem* CppSQLite3DB::addRelatedVideoItem(std::unique_ptr<PlayItem> item) {
  if (!item) return nullptr;
  item->position_ = static_cast<int>(relatedVideoList_.size());
  relatedVideoList_.push_back(item.get());
  // The item is released only after push_back, so a throwing push_back still frees it; once
  // pushed, the list owns it.
  return item.release();
}

void CppSQLite3DB::removeAllRelatedVideoItem() {
  auto items = std::move(relatedVideoList_);
  relatedVideoList_.clear();
  for (PlayItem* p : items) moveToRemoved(p);
}
