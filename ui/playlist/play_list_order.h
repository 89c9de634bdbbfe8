#pragma once
// Orders of the play list that the list's commands produce: the six sort keys, a move of rows
// to a new place (drag and drop), and the songs that repeat an earlier song (duplicates).
// Pure functions over item pointers, so the same rules serve the song and the video list.
#include <vector>

struct PlayItem;

namespace ui::playlist {

enum class SortKey {
  AddedAscending = 1,   // "추가 순": database id ascending
  AddedDescending,      // "추가 역순"
  ArtistAscending,      // "아티스트명 순"
  ArtistDescending,     // "아티스트명 역순"
  TitleAscending,       // "곡명 순"
  TitleDescending,      // "곡명 역순"
};
inline constexpr int kSortKeyCount = 6;
// The label of a sort key, as the sort menu shows it (UTF-8).
const char* sortLabel(SortKey key);

// The order sorted by the key. Text keys compare lower-cased; equal keys keep their order.
std::vector<PlayItem*> sortedOrder(const std::vector<PlayItem*>& order, SortKey key);

// `moved` (in their present order) taken out and put back before `before` (an item that is not
// moved), or at the end when `before` is null or moved itself.
std::vector<PlayItem*> movedOrder(const std::vector<PlayItem*>& order, const std::vector<PlayItem*>& moved,
                                  PlayItem* before);

// The items whose service id (or, for a local file, path) an earlier item already has.
std::vector<PlayItem*> duplicates(const std::vector<PlayItem*>& order);

}  // namespace ui::playlist
