#pragma once
// The member's play list as the player walks it: the queue order, the rows a list view shows
// (the order filtered by the search text), where new songs go, "next" and "previous" with
// shuffle and repeat, and removal. The items themselves belong to the store, which also keeps
// them in the database; the queue only orders pointers to them. A second queue over the video
// list follows the same rules with the video texts.
//
// Everything runs on the main thread. The queue is a model: a list control binds to rows() and
// repaints on PlayQueueEvent::rowsChanged.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/playqueue/play_queue_event.h"
#include "audio/playqueue/song_list_entry.h"
#include "store/play_item.h"

class CppSQLite3DB;
class Global;

namespace playqueue {

class PlayQueue {
public:
  enum class Kind { Songs, Videos };

  struct Row {
    PlayItem* item = nullptr;
    bool selected = false;
  };

  // Decodes an embedded picture into the 70 x 70 album image and its representative colour;
  // false when the bytes are no picture it can read. decodeAlbumPicture unless replaced.
  using PictureDecoder = std::function<bool(const std::vector<std::uint8_t>& bytes, PlayPicture& image,
                                            std::uint32_t& color)>;
  // The process-wide pseudo-random generator: values 0 to 32,767.
  using Random = std::function<int()>;

  PlayQueue(CppSQLite3DB& store, Global& settings, PlayQueueEvent& events, Kind kind = Kind::Songs);

  void setPictureDecoder(PictureDecoder decoder) { pictureDecoder_ = std::move(decoder); }
  void setRandom(Random random) { random_ = std::move(random); }

  // Takes the store's list, in its order, as the queue order.
  void loadFromStore();
  // The same songs in a new order (a sort, a drag in the list): the order is stored and the rows
  // rebuilt, while the song playing, the shuffle pool and the songs already drawn stay as they
  // are, so a sort does not start the shuffle round again. False, with nothing changed, when
  // `order` is not a reordering of exactly the queue's songs.
  bool reorder(const std::vector<PlayItem*>& order);

  // ---- Adding ----
  // One batch from a song-list answer. Returns the first song added, or the song already present
  // when duplicates are refused and nothing was added before it, or null.
  PlayItem* addSongs(const std::vector<SongListEntry>& songs);
  // A local audio file. `insertByAddType`: placed as the PlayAddType setting says (else appended).
  // Notices only when `showErrors`. Returns the stored item, the existing one, or null.
  PlayItem* addLocalFile(const std::string& path, bool insertByAddType, bool showErrors);
  // Many local files at once (the folder command): as addLocalFile for each, in one store
  // transaction, with the order written and the rows rebuilt once. The result of each path.
  std::vector<PlayItem*> addLocalFiles(const std::vector<std::string>& paths, bool insertByAddType, bool showErrors);
  // The last item of the queue order with this file path, or null.
  PlayItem* findByFilePath(const std::string& path) const;

  // ---- Walking ----
  PlayItem* next();           // with wrap
  PlayItem* nextNoWrap();
  PlayItem* previous();
  // The next-song and previous-song commands: like next() and previous(), and when there is no
  // such song the notice and the stop go to the window.
  PlayItem* nextCommand();
  PlayItem* previousCommand();
  // A position report of the song playing; true when it marks the song's end (the position
  // equals the length and differs from the previous report).
  bool reportPosition(int position, int length);
  // The song that follows the one that ended, by the repeat mode; null (after notice and stop)
  // when playback ends.
  PlayItem* songEnded();
  // A song started playing (opened by the engine).
  void songStarted(PlayItem* item);
  // Whether a stream is open and not stopped (the audio engine tells).
  void setStreamActive(bool active) { streamActive_ = active; }

  // ---- Removing ----
  // Removes the selected songs, or with none selected the song at the cursor when `cursorAllowed`
  // (else the "select a song" notice). True when something was removed.
  bool removeSelected(bool cursorAllowed);
  // Removes one song (the one playing, typically). True when it was removed.
  bool removeItem(PlayItem* item);

  // ---- Modes ----
  void setShuffle(bool on);
  void setRepeat(int mode);
  bool shuffle() const;
  int repeat() const;

  // ---- Rows (what a list view shows) ----
  void setSearchText(const std::string& text);
  const std::string& searchText() const { return search_; }
  const std::vector<Row>& rows() const { return rows_; }
  void setRowSelected(int row, bool selected);
  void clearSelection();
  std::vector<PlayItem*> selection() const;
  int cursor() const { return cursor_; }
  void setCursor(int row);
  // Selects the item's row and scrolls to it.
  void selectItem(PlayItem* item);
  std::string countText() const;

  // ---- State ----
  const std::vector<PlayItem*>& order() const { return order_; }
  PlayItem* current() const { return current_; }
  void setCurrent(PlayItem* item) {
    current_ = item;
    currentMediaId_ = item ? item->mediaId_ : std::string();
  }
  const std::vector<PlayItem*>& shufflePool() const { return pool_; }
  const std::vector<PlayItem*>& shuffleHistory() const { return history_; }
  int fallbackIndex() const { return fallbackIndex_; }
  int batchInsertIndex() const { return batchIndex_; }

private:
  std::vector<PlayItem*>& storeList() const;
  PlayItem* storeAdd(std::unique_ptr<PlayItem> item);
  // One local file into the store and the queue order, without rows or order written; `added`
  // tells whether a new item was stored.
  PlayItem* addOneLocalFile(const std::string& path, bool insert, bool showErrors, bool& added);
  bool storeRemove(PlayItem* item);
  PlayItem* storeFindByFile(const std::string& path) const;
  PlayItem* storeFindByMediaId(const std::string& id) const;

  int indexOf(const PlayItem* item) const;
  int playingIndex() const;
  void insertByAddType(PlayItem* item, bool inBatch);
  void refillPool(const PlayItem* exclude);
  void purgeShuffle();
  PlayItem* drawFromPool(bool avoidCurrent);
  void takeOut(PlayItem* item);
  void rebuildRows();
  void persistOrder();
  void noSong(bool next);
  const char* noNextText() const;
  const char* noPreviousText() const;

  CppSQLite3DB& store_;
  Global& settings_;
  PlayQueueEvent& events_;
  Kind kind_;
  PictureDecoder pictureDecoder_;
  Random random_;

  std::vector<PlayItem*> order_;
  std::vector<Row> rows_;
  std::string search_;
  std::vector<PlayItem*> pool_;
  std::vector<PlayItem*> history_;
  int fallbackIndex_ = -1;
  int batchIndex_ = -1;
  int cursor_ = -1;
  PlayItem* current_ = nullptr;  // compared, never read: a removed item is freed late by the store
  std::string currentMediaId_;
  bool streamActive_ = false;
  int lastPosition_ = -1;
};

// The file name of a path: the text after the last backslash, or else after the last slash.
std::string fileNameOf(const std::string& path);

}  // namespace playqueue
