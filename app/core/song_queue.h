#pragma once
// The play queue as the member and catalogue flows see it: catalogue rows and local files go
// in, the queue order comes out. The main window's queue implements it; StoreSongQueue is the
// plain form on the store alone (appending, the 1,000-song limit, duplicates), used where no list
// control exists (zemyo-tool, tests).
#include <memory>
#include <string>
#include <vector>

#include "net/api/song_list.h"

struct PlayItem;
class CppSQLite3DB;

namespace core {

class WindowSide;

class SongQueue {
public:
  static constexpr std::size_t kMaxSongs = 1000;

  virtual ~SongQueue() = default;
  // One batch of catalogue rows; the first song added (or the already present one), or null.
  virtual PlayItem* addSongRows(const std::vector<net::api::SongRow>& rows) = 0;
  // A local file (no error dialogs); null when it cannot be added.
  virtual PlayItem* addLocalFile(const std::string& path) = 0;
  virtual std::vector<PlayItem*> items() const = 0;  // queue order
  virtual std::size_t size() const = 0;
  // Empties the queue and the store's play list.
  virtual void clear() = 0;
  // A new shuffle round (shuffle switched on or the list replaced).
  virtual void restartShuffle() = 0;
  // A song started: the store's last played song, the shuffle history, the list selection.
  virtual void noteStarted(PlayItem* item) = 0;
  // The list shows the queue again (after a batch or a replacement) with its count.
  virtual void refresh() = 0;
};

// The "limit" message of the play list.
inline constexpr const char* kPlayListFullMessage =
    "재생목록에는 1000곡까지 담을 수 있습니다.\n초과되는 곡은 재생목록에 추가되지 않습니다.";
inline constexpr const char* kSongAddFailedMessage = "곡 등록에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";

// Makes the play item of one catalogue row.
std::unique_ptr<PlayItem> makeSongItem(const net::api::SongRow& row);

class StoreSongQueue : public SongQueue {
public:
  StoreSongQueue(CppSQLite3DB& db, WindowSide& window) : db_(db), window_(window) {}

  PlayItem* addSongRows(const std::vector<net::api::SongRow>& rows) override;
  PlayItem* addLocalFile(const std::string& path) override;
  std::vector<PlayItem*> items() const override;
  std::size_t size() const override;
  void clear() override;
  void restartShuffle() override {}
  void noteStarted(PlayItem* item) override;
  void refresh() override {}

private:
  CppSQLite3DB& db_;
  WindowSide& window_;
};

}  // namespace core
