/*
 * Implements the list's order rules as functions that take and return vectors of item pointers
 * without changing the items. sortedOrder copies the order and stable-sorts it, movedOrder splits
 * the order and reinserts the moved items, and duplicates keeps the first item of each identity
 * and reports the later ones. sortLabel gives each key's menu text.
 */
#include "ui/playlist/play_list_order.h"

#include <algorithm>
#include <set>
#include <string>

#include <QString>

#include "store/play_item.h"

namespace ui::playlist {
namespace {

// Korean and other non-ASCII titles are compared by code point after Unicode lower-casing.
QString key(const std::string& text) { return QString::fromUtf8(text).toLower(); }

}  // namespace

const char* sortLabel(SortKey k) {
  switch (k) {
    case SortKey::AddedAscending: return "추가 순";
    case SortKey::AddedDescending: return "추가 역순";
    case SortKey::ArtistAscending: return "아티스트명 순";
    case SortKey::ArtistDescending: return "아티스트명 역순";
    case SortKey::TitleAscending: return "곡명 순";
    case SortKey::TitleDescending: return "곡명 역순";
  }
  // A value outside the six keys, such as SortKey(0), gets an empty label.
  return "";
}

std::vector<PlayItem*> sortedOrder(const std::vector<PlayItem*>& order, SortKey k) {
  std::vector<PlayItem*> out = order;
  const bool artist = k == SortKey::ArtistAscending || k == SortKey::ArtistDescending;
  const bool descending = k == SortKey::AddedDescending || k == SortKey::ArtistDescending || k == SortKey::TitleDescending;
  // The two added orders compare dbId_ directly; no text keys are built for them.
  if (k == SortKey::AddedAscending || k == SortKey::AddedDescending) {
    std::stable_sort(out.begin(), out.end(), [descending](const PlayItem* a, const PlayItem* b) {
      return descending ? a->dbId_ > b->dbId_ : a->dbId_ < b->dbId_;
    });
    return out;
  }
  // Keys are computed once: lower-casing inside the comparison would run n log n times.
  std::vector<std::pair<QString, PlayItem*>> keyed;
  keyed.reserve(out.size());
  // Both artist sorts key on the artist and every other key on the title.
  for (PlayItem* p : out) keyed.emplace_back(key(artist ? p->artist_ : p->title_), p);
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    // Descending swaps the operands rather than using a greater-than test, so equal keys still
    // compare false both ways and keep their order in the stable sort.
    return descending ? b.first < a.first : a.first < b.first;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  return out;
}

std::vector<PlayItem*> movedOrder(const std::vector<PlayItem*>& order, const std::vector<PlayItem*>& moved,
                                  PlayItem* before) {
  const std::set<PlayItem*> movedSet(moved.begin(), moved.end());
  // A before item that is itself moved cannot be an anchor, so the moved items go to the end
  // instead.
  if (before && movedSet.count(before)) before = nullptr;
  std::vector<PlayItem*> taken, rest;
  // taken keeps the moved items in their present list order, whatever order `moved` lists them in.
  for (PlayItem* p : order) (movedSet.count(p) ? taken : rest).push_back(p);
  // A before item missing from the order finds rest.end(), so the moved items are appended.
  auto at = before ? std::find(rest.begin(), rest.end(), before) : rest.end();
  rest.insert(at, taken.begin(), taken.end());
  return rest;
}

std::vector<PlayItem*> duplicates(const std::vector<PlayItem*>& order) {
  std::set<std::string> seen;
  std::vector<PlayItem*> out;
  for (PlayItem* p : order) {
    // The media id wins over the file path. The prefixes keep a media id from ever matching a path
    // with the same text. An item with neither is never a duplicate.
    const std::string id = !p->mediaId_.empty() ? "m:" + p->mediaId_ : !p->fileURI_.empty() ? "f:" + p->fileURI_ : "";
    if (id.empty()) continue;
    // The first item of each id stays; each later one is reported. For example, A, B, A' gives
    // [A'].
    if (!seen.insert(id).second) out.push_back(p);
  }
  return out;
}

}  // namespace ui::playlist
