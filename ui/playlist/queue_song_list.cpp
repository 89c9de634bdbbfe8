#include "ui/playlist/queue_song_list.h"

#include "store/cppsqlite3_db.h"

namespace ui::playlist {

PlayItem* QueueSongList::addSongRows(const std::vector<net::api::SongRow>& rows) {
  std::vector<playqueue::SongListEntry> entries;
  entries.reserve(rows.size());
  for (const auto& r : rows)
    entries.push_back({r.songId, r.albumId, r.album, r.song, r.artistId, r.artist, r.stmYN, r.downYN, r.mp3YN, r.adltYN,
                       r.duration, r.holdYN, r.mvYN});
  return model_.queue().addSongs(entries);
}

PlayItem* QueueSongList::addLocalFile(const std::string& path) {
  // A file named on the command line or forwarded: existing entry first, no error dialogs.
  if (PlayItem* known = model_.queue().findByFilePath(path)) return known;
  return model_.queue().addLocalFile(path, true, false);
}

void QueueSongList::clear() {
  model_.store().removeAllMusicItem();
  model_.queue().loadFromStore();
}

void QueueSongList::restartShuffle() {
  auto& q = model_.queue();
  q.setShuffle(q.shuffle());
}

void QueueSongList::refresh() {
  // Rebuilding the rows with the same search text repaints the list and its count.
  auto& q = model_.queue();
  q.setSearchText(q.searchText());
}

}  // namespace ui::playlist
