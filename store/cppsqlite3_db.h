#pragma once
// The player's local store: one SQLite connection plus everything the player keeps between runs
// that is not a setting (the current member, the daily play counter, the play and video lists,
// launch statistics), and the in-memory lists the rest of the player works on.
//
// The connection part (open, close, runStatement, runNarrowStatement, openQuery) throws
// CppSQLite3Exception. The store operations never throw: each catches, writes one log line
// naming itself ("DB <operation>, error=<message>") and returns.
//
// Every outside value reaches SQL through %Q formatting (CppSQLite3FormatBuffer): a value that
// contains quotes, "--" or a NUL never changes what a statement does. Text is UTF-8; a value is
// written up to its first NUL.
//
// Play items are owned by the store once added: it frees them when it is destroyed and, for
// removed items, late (see removedItems_), because other parts of the player may still hold a
// pointer to an item that has just been taken out of a list. No lock guards the store: it is
// used from the main thread only.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/cppsqlite3_exception.h"
#include "store/cppsqlite3_query.h"
#include "store/play_item.h"

struct sqlite3;
struct DownloadItem;  // the download window's record; the store only keeps and frees them

class CppSQLite3DB {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 60'000;
  static constexpr int kNoUser = 1;  // TB_User row of "nobody signed in"
  static constexpr std::size_t kRemovedItemsKept = 100;

  CppSQLite3DB();
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
  virtual ~CppSQLite3DB();

  // The process-wide store, created on first use and kept to the end of the process.
  static CppSQLite3DB& instance();

  // ---- Connection (throws CppSQLite3Exception) ----
  void open(const std::string& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  void setBusyTimeout(int ms);
  // Runs the first statement of the text; returns the final SQLite result (0 = success).
  int runStatement(const std::string& sql);
  // Runs every statement of an already formatted text; returns the rows changed.
  int runNarrowStatement(const char* sql);
  CppSQLite3Query openQuery(const std::string& sql);
  std::int64_t lastRowId() const;
  int changes() const;
  sqlite3* handle() const { return db_; }

  // ---- Start-up ----
  // Opens the file and loads the store; false (logged, connection closed) when the file is not
  // a usable store. See store/store_startup.h for the recovery around it. openTrouble_ tells a
  // file that another program holds (Busy) and one SQLite found damaged (Damaged) from the rest.
  bool initialize(const std::string& path);
  enum class OpenTrouble { None, Busy, Damaged };
  OpenTrouble openTrouble_ = OpenTrouble::None;

  // ---- Current member ----
  // The caller has put the new session's uno_, token_, sid_ and lastLoginTime_ in place; an empty
  // id signs the member out.
  void changeUser(const std::string& userStrId);
  void changeMemToken(const std::string& token);
  PlayItem* getLastMusicItemOfUser();
  void setLastMusicItemOfUser(const PlayItem* item);

  // ---- Transactions ----
  // False (logged) when the statement failed; a failed commit rolls the transaction back so the
  // connection is never left inside a transaction nobody will end.
  bool beginTransaction();
  bool commitTransaction();
  bool rollbackTransaction();
  bool inTransaction() const;

  // ---- Play list and video list ----
  void loadPlayList();
  // Stores the song and appends it to the play list. Returns the stored item, or nullptr when
  // the database refused it (logged; the item is freed and nothing half-added remains).
  PlayItem* addMusicItem(std::unique_ptr<PlayItem> item);
  PlayItem* addVideoItem(std::unique_ptr<PlayItem> item);
  // Deletes the row and moves the item to the removed items. False when the row was not deleted.
  bool removeMusicItem(PlayItem* item);
  bool removeVideoItem(PlayItem* item);
  bool removeAllMusicItem();
  bool removeAllVideoItem();
  bool removeMusicItemInDB(const PlayItem* item);
  bool removeVideoItemInDB(const PlayItem* item);
  // Writes every item's position as its OrderNo, in one transaction.
  bool updateMusicItemOrderInDB();
  bool updateVideoItemOrderInDB();
  // Puts the lists into the given order (items of the list only), numbers the positions
  // 1, 2, 3 ... and writes the order.
  bool reorderMusicItems(const std::vector<PlayItem*>& order);
  bool reorderVideoItems(const std::vector<PlayItem*>& order);
  bool updateMusicItemImageInDB(PlayItem* item);
  bool updateMusicItemLylicsInDB(const PlayItem* item);
  // A video's still and thumbnail (both of their fixed sizes) with its colour and picture address,
  // fetched after the row was stored; false (logged, nothing written) otherwise.
  bool updateVideoItemImageInDB(PlayItem* item);
  // Only the picture address of a video row that was stored without one.
  bool updateVideoItemURIInDB(const PlayItem* item);

  // In-memory lookups (no SQL).
  PlayItem* findMusicItemByFileURI(const std::string& path) const;
  PlayItem* findVideoItemByFileURI(const std::string& path) const;
  PlayItem* findMusicItemByMediaId(const std::string& mediaId) const;
  PlayItem* findVideoItemByMediaId(const std::string& mediaId) const;
  bool hasVideoItem(const PlayItem* item) const;
  // Whether an item with the same non-empty MediaId or FileURI stands after `position` in the list.
  static bool occursAgainAfter(const std::vector<PlayItem*>& list, const PlayItem& item, int position);
  // Related videos: refilled from each answer of the service, never stored.
  PlayItem* addRelatedVideoItem(std::unique_ptr<PlayItem> item);
  void removeAllRelatedVideoItem();
  void setMusicItemInUse(PlayItem* item) { musicItemInUse_ = item; }
  void setVideoItemInUse(PlayItem* item) { videoItemInUse_ = item; }
  PlayItem* musicItemInUse() const { return musicItemInUse_; }
  PlayItem* videoItemInUse() const { return videoItemInUse_; }

  // ---- Daily play counter ----
  void writePlayCount();
  void addPlayCount();
  void resetPlayCount();
  bool isPlayCountOver(int limit);

  // ---- Launch statistics ----
  // type is "10" (first launch after installation), "20" (by the user) or "30" (automatic).
  bool addStatItem(const std::string& type, const std::string& uno);
  // "memUno=...&code=...&dt=..." for the statistics request: this launch first, then the
  // undelivered launches of the last 24 hours, newest first, each list CP949 and percent-encoded.
  std::string makeStatData(const std::string& type, const std::string& uno);
  bool remove24StatItem();
  bool removeAllStatItem();
  static const char* statTypeName(const std::string& type);

  // ---- Download list (filled by the download window) ----
  void clearDownloadList() { downloadList_.clear(); }

  // Local time used for the counter's day and the statistics time; tests replace it.
  void setClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }
  std::tm localNow() const;

  // ---- State ----
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
  int playCount_ = 0;      // plays counted today (attribute 3)
  int playCountDay_ = 0;   // day of the month the count belongs to (attribute 4)
  int firstLaunch_ = 0;    // set when initialize had to insert attribute 2
  int signedIn_ = 0;       // a member is current (changeUser)
  int userId_ = kNoUser;   // current TB_User row
  std::string userStrId_;  // current member's sign-in id
  int lastPlayId_ = 0;
  std::string uno_, token_, sid_, lastLoginTime_;

  std::vector<PlayItem*> playList_;          // songs in list order
  std::vector<PlayItem*> videoList_;         // music videos in list order
  std::vector<PlayItem*> relatedVideoList_;  // videos related to an artist
  // Items taken out of a list, freed late: beyond kRemovedItemsKept the oldest are freed,
  // except the song and the video in use.
  std::vector<PlayItem*> removedItems_;
  std::vector<std::pair<std::string, std::string>> myAlbumList_;  // (album id, album title)
  std::vector<std::shared_ptr<DownloadItem>> downloadList_;

 private:
  void resetState();
  void freeAllItems();
  void moveToRemoved(PlayItem* item);
  void trimRemovedItems();
  PlayItem* addListItem(std::unique_ptr<PlayItem> item, bool video);
  bool removeListItem(PlayItem* item, bool video);
  bool updateOrderInDB(bool video);
  bool updateItemImageInDB(PlayItem* item, bool video);
  void loadList(bool video);
  int today() const { return localNow().tm_mday; }
  // Runs a statement and turns any non-zero result into an exception.
  void execute(const std::string& sql);

  sqlite3* db_ = nullptr;
  PlayItem* musicItemInUse_ = nullptr;
  PlayItem* videoItemInUse_ = nullptr;
  std::function<std::tm()> clock_;
};
