// The play list and the video list: loading, adding, removing, ordering and pictures.
#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "store/cppsqlite3_blob_text.h"
#include "store/cppsqlite3_db.h"
#include "store/cppsqlite3_format_buffer.h"
#include "store/store_transaction.h"
#include "vexil/log.h"

namespace {

// The exact texts of the two list queries (the blanks after some commas included).
constexpr const char* kSongQuery =
    "select P.Play_Id,P.MediaId,P.Type,P.Status,P.OrderNo,P.AlbumId,P.AlbumType,P.AlbumColor,"
    "P.AlbumName,P.AlbumURI,P.AlbumThumb,P.AlbumImage,P.Title,P.ArtistId,P.Artist,P.CDNo,P.TrackNo,"
    "P.Lylics, P.RealLylics, P.TotalTime,P.WebURI,P.FileURI,P.AdultYN,P.CreateDate,P.UpdateDate "
    "from TB_PlayList as P order by P.OrderNo;";
// It has the same column order as kSongQuery up to AdultYN, then SongId and Song before the dates,
// so one set of Column indexes serves both queries.
constexpr const char* kVideoQuery =
    "select P.Video_Id,P.MediaId,P.Type,P.Status,P.OrderNo,P.AlbumId,P.AlbumType,P.AlbumColor,"
    "P.AlbumName,P.AlbumURI,P.AlbumThumb,P.AlbumImage,P.Title,P.ArtistId,P.Artist,P.CDNo,P.TrackNo,"
    "P.Lylics, P.RealLylics, P.TotalTime,P.WebURI,P.FileURI,P.AdultYN,P.SongId,P.Song,P.CreateDate,"
    "P.UpdateDate from TB_VideoList as P order by P.OrderNo;";

// These are result column indexes shared by both queries. kSongId and kSong exist only in the
// video query; the song query has CreateDate and UpdateDate there, so they are read only for
// videos.
enum Column {
  kId,
  kMediaId,
  kType,
  kStatus,
  kOrderNo,
  kAlbumId,
  kAlbumType,
  kAlbumColor,
  kAlbumName,
  kAlbumURI,
  kAlbumThumb,
  kAlbumImage,
  kTitle,
  kArtistId,
  kArtist,
  kCDNo,
  kTrackNo,
  kLylics,
  kRealLylics,
  kTotalTime,
  kWebURI,
  kFileURI,
  kAdultYN,
  kSongId,
  kSong
};

// Holds the table, its key column and the word used in log messages, so one function can serve
// both lists.
struct ListNames {
  const char* table;
  const char* key;
  const char* logName;
};
constexpr ListNames kSongs{"TB_PlayList", "Play_Id", "Music"};
constexpr ListNames kVideos{"TB_VideoList", "Video_Id", "Video"};

// A stored picture of the fixed size, or an empty one when the column is NULL, malformed or of
// another size: a broken picture must not cost the rest of the list.
bool decodePicture(const CppSQLite3Query& q, int column, int width, int height, PlayPicture& out) {
  if (q.columnIsNull(column)) return false;
  int length = 0;
  // blobColumn reports the length of the stored text, and that length is passed on to the decoder.
  const auto* text = reinterpret_cast<const char*>(q.blobColumn(column, &length));
  std::vector<std::uint8_t> bytes;
  if (!text || !CppSQLite3BlobText::decode(text, static_cast<size_t>(length), bytes)) return false;
  // Pictures use four bytes per pixel, so a 2 by 3 picture must decode to exactly 24 bytes or it
  // is dropped.
  if (bytes.size() != static_cast<size_t>(width) * height * 4) return false;
  out.width = width;
  out.height = height;
  out.pixels = std::move(bytes);
  return true;
}

// Does the inverse of decodePicture: CppSQLite3BlobText encodes the raw pixels into the text form
// stored in AlbumImage and AlbumThumb.
std::string encodePicture(const PlayPicture& picture) {
  CppSQLite3BlobText blob;
  blob.setRaw(picture.pixels.data(), picture.pixels.size());
  return blob.encoded();
}

// A video row keeps its picture's address (AlbumURI), so a later run can fetch the picture that
// the row was stored without; NULL when there is none, as for songs, whose address comes with
// their stream information each time they play.
const char* videoPictureAddress(const PlayItem& it) {
  return it.albumURI_.empty() ? nullptr : it.albumURI_.c_str();
}

// The INSERT of one item. Every text goes through %Q; `withImage` writes AlbumType 1 and the
// item's colour instead of "no picture".
std::string insertStatement(const PlayItem& it, int userId, bool video, bool withImage) {
  // albumPart fills the AlbumType and AlbumColor pair: "1,<colour>" with a picture, or "0," plus
  // kNoImageColor without one.
  CppSQLite3FormatBuffer albumPart, sql;
  if (withImage)
    albumPart.format("1,%d", static_cast<int>(it.albumColor_));
  else
    albumPart.format("0,%d", static_cast<int>(PlayItem::kNoImageColor));
  // Each new row gets Status 10 and OrderNo 1. AlbumThumb, AlbumImage, Lylics and RealLylics start
  // as NULL, and addListItem writes the pictures with a separate UPDATE. The song row's AlbumURI
  // is NULL.
  if (!video) {
    sql.format(
        "INSERT INTO TB_PlayList (User_Id,MediaId,Type,Status,OrderNo,AlbumId,AlbumType,AlbumColor,"
        "AlbumName,AlbumURI,AlbumThumb,AlbumImage,Title,ArtistId,Artist,CDNo,TrackNo,Lylics,RealLylics,"
        "TotalTime,WebURI,FileURI,AdultYN,CreateDate,UpdateDate) VALUES "
        "(%d,%Q,%d,10,1,%Q,%s,%Q,NULL,NULL,NULL,%Q,%Q,%Q,%Q,%Q,NULL,NULL,%d,%Q,%Q,%d,"
        "datetime('now', 'localtime'),datetime('now', 'localtime'));",
        userId, it.mediaId_.c_str(), it.type_, it.albumId_.c_str(), albumPart.text(), it.albumName_.c_str(),
        it.title_.c_str(), it.artistId_.c_str(), it.artist_.c_str(), it.cdNo_.c_str(), it.trackNo_.c_str(),
        it.totalTime_, it.webURI_.c_str(), it.fileURI_.c_str(), it.adultYN_);
  } else {
    // Video rows also carry AlbumURI through videoPictureAddress, plus SongId and Song.
    sql.format(
        "INSERT INTO TB_VideoList (User_Id,MediaId,Type,Status,OrderNo,AlbumId,AlbumType,AlbumColor,"
        "AlbumName,AlbumURI,AlbumThumb,AlbumImage,Title,ArtistId,Artist,CDNo,TrackNo,Lylics,RealLylics,"
        "TotalTime,WebURI,FileURI,AdultYN,SongId,Song,CreateDate,UpdateDate) VALUES "
        "(%d,%Q,%d,10,1,%Q,%s,%Q,%Q,NULL,NULL,%Q,%Q,%Q,%Q,%Q,NULL,NULL,%d,%Q,%Q,%d,%Q,%Q,"
        "datetime('now', 'localtime'),datetime('now', 'localtime'));",
        userId, it.mediaId_.c_str(), it.type_, it.albumId_.c_str(), albumPart.text(), it.albumName_.c_str(),
        videoPictureAddress(it), it.title_.c_str(), it.artistId_.c_str(), it.artist_.c_str(),
        it.cdNo_.c_str(), it.trackNo_.c_str(), it.totalTime_, it.webURI_.c_str(), it.fileURI_.c_str(),
        it.adultYN_, it.songId_.c_str(), it.song_.c_str());
  }
  // The text is converted to std::string here, so it outlives the local format buffer.
  return sql.text();
}

// `given`: the caller hands the picture over now (the item does not claim one yet).
bool hasStorablePicture(const PlayItem& it, bool video, bool given = false) {
  // Without `given`, an item that does not claim a picture has none to store. Sizes must match the
  // fixed byte counts exactly, and a video needs both its image and its thumbnail.
  if (!given && !it.hasImage()) return false;
  if (!video) return it.albumImage_.pixels.size() == PlayItem::kSongImageBytes;
  return it.albumImage_.pixels.size() == PlayItem::kVideoImageBytes &&
         it.albumThumb_.pixels.size() == PlayItem::kVideoThumbBytes;
}

}  // namespace

void CppSQLite3DB::loadPlayList() {
  // Songs load first, then videos. loadList appends to the existing lists, so initialize empties
  // them first through resetState.
  loadList(false);
  loadList(true);
}

void CppSQLite3DB::loadList(bool video) {
  auto& list = video ? videoList_ : playList_;
  try {
    int rank = 0;
    for (CppSQLite3Query q = openQuery(video ? kVideoQuery : kSongQuery); !q.atEnd(); q.advance()) {
      auto item = std::make_unique<PlayItem>();
      item->dbId_ = q.intColumn(kId);
      item->mediaId_ = q.textColumn(kMediaId);
      item->type_ = q.intColumn(kType);
      item->albumId_ = q.textColumn(kAlbumId);
      // Carried although older versions dropped it: downloads name files after the album.
      item->albumName_ = q.textColumn(kAlbumName);
      item->albumURI_ = q.textColumn(kAlbumURI);
      item->title_ = q.textColumn(kTitle);
      item->artistId_ = q.textColumn(kArtistId);
      item->artist_ = q.textColumn(kArtist);
      item->cdNo_ = q.textColumn(kCDNo);
      item->trackNo_ = q.textColumn(kTrackNo);
      item->lylics_ = q.textColumn(kLylics);
      item->realLylics_ = q.textColumn(kRealLylics);
      item->totalTime_ = q.intColumn(kTotalTime);
      item->webURI_ = q.textColumn(kWebURI);
      item->fileURI_ = q.textColumn(kFileURI);
      item->adultYN_ = q.intColumn(kAdultYN);
      if (video) {
        item->songId_ = q.textColumn(kSongId);
        item->song_ = q.textColumn(kSong);
      }
      // position_ is the 0-based rank in OrderNo order, not the stored OrderNo value itself.
      item->position_ = rank++;
      // An AlbumType below 1 means no picture: the colour is zeroed and the picture columns are
      // not read.
      if (q.intColumn(kAlbumType) < 1) {
        item->albumColor_ = 0;
      } else {
        item->albumColor_ = static_cast<std::uint32_t>(q.intColumn(kAlbumColor));
        bool pictures = false;
        if (!video) {
          pictures = decodePicture(q, kAlbumImage, PlayItem::kSongImageWidth, PlayItem::kSongImageHeight,
                                   item->albumImage_);
        } else if (!q.columnIsNull(kAlbumImage) && !q.columnIsNull(kAlbumThumb)) {
          // The && stops at a bad main image, so the thumbnail is then not decoded; both are
          // cleared below either way.
          pictures = decodePicture(q, kAlbumImage, PlayItem::kVideoImageWidth, PlayItem::kVideoImageHeight,
                                   item->albumImage_) &&
                     decodePicture(q, kAlbumThumb, PlayItem::kVideoThumbWidth, PlayItem::kVideoThumbHeight,
                                   item->albumThumb_);
        }
        if (pictures) {
          item->albumType_ = 1;
        } else {
          // Only a non-NULL picture that failed to decode is logged. The row is still kept, just
          // without pictures.
          if (!q.columnIsNull(kAlbumImage))
            vexil::log("DB loadPlayList, unreadable picture %s=%d", video ? "Video_Id" : "Play_Id",
                       item->dbId_);
          item->albumImage_.clear();
          item->albumThumb_.clear();
        }
      }
      // The list takes ownership only once push_back has succeeded.
      list.push_back(item.release());
    }
  } catch (const CppSQLite3Exception& e) {
    // A failing query ends the scan, and the rows read before the error stay in the list.
    vexil::log("DB loadPlayList, error=%s", e.errorMessage().c_str());
    // Only SQLITE_CORRUPT, taken from the low byte of the extended error code, marks the store
    // damaged; initialize then discards the loaded state.
    if ((e.errorCode() & 0xFF) == SQLITE_CORRUPT) openTrouble_ = OpenTrouble::Damaged;
  }
}

PlayItem* CppSQLite3DB::addMusicItem(std::unique_ptr<PlayItem> item) {
  return addListItem(std::move(item), false);
}
PlayItem* CppSQLite3DB::addVideoItem(std::unique_ptr<PlayItem> item) {
  return addListItem(std::move(item), true);
}

PlayItem* CppSQLite3DB::addListItem(std::unique_ptr<PlayItem> item, bool video) {
  if (!item) return nullptr;
  // This is decided before any write, so the INSERT's AlbumType and the picture UPDATE agree.
  const bool withImage = hasStorablePicture(*item, video);
  // The row and its picture are written together or not at all, so a failure never leaves a
  // row that the in-memory list does not know.
  bool savepoint = false;
  try {
    runNarrowStatement("SAVEPOINT add_item;");
    // The flag is set only after SAVEPOINT succeeded, so the catch rolls back only a savepoint
    // that exists.
    savepoint = true;
    runNarrowStatement(insertStatement(*item, userId_, video, withImage).c_str());
    // The new row's id identifies the row for the picture UPDATE and for later removals and
    // updates.
    item->dbId_ = static_cast<int>(lastRowId());
    if (withImage) {
      CppSQLite3FormatBuffer sql;
      if (!video) {
        runNarrowStatement(sql.format("UPDATE TB_PlayList SET AlbumImage=%Q WHERE Play_Id=%d;",
                                      encodePicture(item->albumImage_).c_str(), item->dbId_));
      } else {
        runNarrowStatement(sql.format(
            "UPDATE TB_VideoList SET AlbumImage=%Q,AlbumThumb=%Q WHERE Video_Id=%d;",
            encodePicture(item->albumImage_).c_str(), encodePicture(item->albumThumb_).c_str(), item->dbId_));
      }
    }
    runNarrowStatement("RELEASE add_item;");
  } catch (const CppSQLite3Exception& e) {
    if (savepoint) {
      try {
        // Errors from the rollback are swallowed so that the original error is the one logged.
        runNarrowStatement("ROLLBACK TO add_item; RELEASE add_item;");
      } catch (const CppSQLite3Exception&) {
      }
    }
    if (video) {
      vexil::log("DB addVideoItem, error=%s", e.errorMessage().c_str());
    } else {
      vexil::log("DB addMusicItem, %d, error=%s", withImage ? 2 : 1, e.errorMessage().c_str());
      // A copy of the statement without the picture is rebuilt to log its values. Adding 8 to the
      // index of " VALUES (" skips the space, VALUES and the second space, landing on "(".
      const std::string plain = insertStatement(*item, userId_, false, false);
      const size_t values = plain.find(" VALUES (");
      vexil::log("DB addMusicItem, data[%s]", values == std::string::npos ? "" : plain.c_str() + values + 8);
    }
    // On failure the unique_ptr still owns the item and deletes it.
    return nullptr;
  }
  if (!withImage && item->hasImage()) {
    // a picture of the wrong size was not stored: the item must not claim one
    item->albumType_ = 0;
    item->albumImage_.clear();
    item->albumThumb_.clear();
  }
  item->status_ = PlayItem::kStatusNormal;
  auto& list = video ? videoList_ : playList_;
  // The item is appended at the end with a 0-based position, the same way loadList assigns them.
  item->position_ = static_cast<int>(list.size());
  list.push_back(item.get());
  return item.release();
}

bool CppSQLite3DB::removeMusicItem(PlayItem* item) {
  return removeListItem(item, false);
}
bool CppSQLite3DB::removeVideoItem(PlayItem* item) {
  return removeListItem(item, true);
}

bool CppSQLite3DB::removeListItem(PlayItem* item, bool video) {
  if (!item) return false;
  const ListNames& names = video ? kVideos : kSongs;
  const int id = item->dbId_;
  try {
    CppSQLite3FormatBuffer sql;
    // The database row goes first; the in-memory list changes only if the DELETE succeeded.
    runNarrowStatement(sql.format("DELETE FROM %s WHERE %s=%d;", names.table, names.key, id));
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB remove%sItem, error=%s", names.logName, e.errorMessage().c_str());
    return false;
  }
  auto& list = video ? videoList_ : playList_;
  // The item is found by dbId_, not by pointer, so `item` need not be the list's own pointer. If
  // nothing matches, true is still returned.
  auto it = std::find_if(list.begin(), list.end(), [id](const PlayItem* p) { return p->dbId_ == id; });
  if (it != list.end()) {
    PlayItem* taken = *it;
    list.erase(it);
    // The item is moved, not deleted; trimRemovedItems frees it later.
    moveToRemoved(taken);
  }
  return true;
}

bool CppSQLite3DB::removeAllMusicItem() {
  try {
    runNarrowStatement("DELETE FROM TB_PlayList;");
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB removeAllMusicItem, error=%s", e.errorMessage().c_str());
    return false;
  }
  // The vector is moved out and then cleared, since a moved-from vector's contents are
  // unspecified. Each item goes to moveToRemoved, which may free older removals as it goes.
  auto items = std::move(playList_);
  playList_.clear();
  for (PlayItem* p : items) moveToRemoved(p);
  return true;
}

// Works in the same order as removeAllMusicItem: the table is emptied first, then the items go to
// the removed list.
bool CppSQLite3DB::removeAllVideoItem() {
  try {
    runNarrowStatement("DELETE FROM TB_VideoList;");
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB removeAllVideoItem, error=%s", e.errorMessage().c_str());
    return false;
  }
  auto items = std::move(videoList_);
  videoList_.clear();
  for (PlayItem* p : items) moveToRemoved(p);
  return true;
}

// Deletes only the row; the item stays in playList_ and keeps its dbId_.
bool CppSQLite3DB::removeMusicItemInDB(const PlayItem* item) {
  if (!item) return false;
  try {
    CppSQLite3FormatBuffer sql;
    runNarrowStatement(sql.format("DELETE FROM TB_PlayList WHERE Play_Id=%d;", item->dbId_));
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB removeMusicItemInDB, error=%s", e.errorMessage().c_str());
    return false;
  }
}

// Works like removeMusicItemInDB, but for TB_VideoList; videoList_ is left untouched.
bool CppSQLite3DB::removeVideoItemInDB(const PlayItem* item) {
  if (!item) return false;
  try {
    CppSQLite3FormatBuffer sql;
    runNarrowStatement(sql.format("DELETE FROM TB_VideoList WHERE Video_Id=%d;", item->dbId_));
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB removeVideoItemInDB, error=%s", e.errorMessage().c_str());
    return false;
  }
}

bool CppSQLite3DB::updateMusicItemOrderInDB() {
  return updateOrderInDB(false);
}
bool CppSQLite3DB::updateVideoItemOrderInDB() {
  return updateOrderInDB(true);
}

// Writes each item's position_ as its OrderNo, so positions set by reorderList (from 1) or by add
// and load (from 0) are stored as they are.
bool CppSQLite3DB::updateOrderInDB(bool video) {
  const ListNames& names = video ? kVideos : kSongs;
  // Inside a caller's transaction the updates join it; otherwise they get their own, which a
  // failing update rolls back.
  try {
    StoreTransaction transaction(*this);
    CppSQLite3FormatBuffer sql;
    for (const PlayItem* item : video ? videoList_ : playList_)
      runNarrowStatement(sql.format("UPDATE %s SET OrderNo=%d WHERE %s=%d;", names.table, item->position_,
                                    names.key, item->dbId_));
    // The result of commit is the method's result; an exception before it reaches the catch and
    // returns false.
    return transaction.commit();
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB update%sItemOrderInDB, error=%s", names.logName, e.errorMessage().c_str());
    return false;
  }
}

namespace {
// Items named in `order` come first, in that order and once each. Entries not in the list are
// ignored, and the remaining items keep their old relative order. For example, list A,B,C with
// order C,X,C,A gives C,A,B with positions 1, 2 and 3.
void reorderList(std::vector<PlayItem*>& list, const std::vector<PlayItem*>& order) {
  std::unordered_set<PlayItem*> members(list.begin(), list.end()), placed;
  std::vector<PlayItem*> result;
  result.reserve(list.size());
  for (PlayItem* p : order)
    if (members.count(p) && placed.insert(p).second) result.push_back(p);
  for (PlayItem* p : list)
    if (!placed.count(p)) result.push_back(p);
  list = std::move(result);
  for (size_t i = 0; i < list.size(); ++i) list[i]->position_ = static_cast<int>(i + 1);
}
}  // namespace

bool CppSQLite3DB::reorderMusicItems(const std::vector<PlayItem*>& order) {
  // The in-memory order changes even if the database update that follows fails.
  reorderList(playList_, order);
  return updateOrderInDB(false);
}

bool CppSQLite3DB::reorderVideoItems(const std::vector<PlayItem*>& order) {
  reorderList(videoList_, order);
  return updateOrderInDB(true);
}

bool CppSQLite3DB::updateMusicItemImageInDB(PlayItem* item) {
  return updateItemImageInDB(item, false);
}
bool CppSQLite3DB::updateVideoItemImageInDB(PlayItem* item) {
  return updateItemImageInDB(item, true);
}

bool CppSQLite3DB::updateItemImageInDB(PlayItem* item, bool video) {
  if (!item) return false;
  const ListNames& names = video ? kVideos : kSongs;
  // With given set to true the item need not claim a picture yet; only the sizes are checked, and
  // wrong ones are logged and refused before any write.
  if (!hasStorablePicture(*item, video, true)) {
    if (video)
      vexil::log("DB updateVideoItemImageInDB, error=pictures of %zu and %zu bytes",
                 item->albumImage_.pixels.size(), item->albumThumb_.pixels.size());
    else
      vexil::log("DB updateMusicItemImageInDB, error=picture of %zu bytes", item->albumImage_.pixels.size());
    return false;
  }
  bool savepoint = false;
  try {
    runNarrowStatement("SAVEPOINT item_image;");
    savepoint = true;
    CppSQLite3FormatBuffer sql;
    // An empty address is written as a null pointer for videos through videoPictureAddress, but
    // passed as empty text for songs.
    runNarrowStatement(sql.format("UPDATE %s SET AlbumType=1, AlbumColor=%d, AlbumURI=%Q WHERE %s=%d;",
                                  names.table, static_cast<int>(item->albumColor_),
                                  video ? videoPictureAddress(*item) : item->albumURI_.c_str(), names.key,
                                  item->dbId_));
    if (!video) {
      runNarrowStatement(sql.format("UPDATE TB_PlayList SET AlbumImage=%Q WHERE Play_Id=%d;",
                                    encodePicture(item->albumImage_).c_str(), item->dbId_));
    } else {
      runNarrowStatement(sql.format("UPDATE TB_VideoList SET AlbumImage=%Q,AlbumThumb=%Q WHERE Video_Id=%d;",
                                    encodePicture(item->albumImage_).c_str(),
                                    encodePicture(item->albumThumb_).c_str(), item->dbId_));
    }
    runNarrowStatement("RELEASE item_image;");
    // albumType_ is set only after RELEASE succeeded, so a failed write leaves the item's claim
    // unchanged.
    item->albumType_ = 1;
    return true;
  } catch (const CppSQLite3Exception& e) {
    if (savepoint) {
      try {
        // This undoes the AlbumType UPDATE when a later picture UPDATE fails; errors here are
        // swallowed so that the original one is logged.
        runNarrowStatement("ROLLBACK TO item_image; RELEASE item_image;");
      } catch (const CppSQLite3Exception&) {
      }
    }
    vexil::log("DB update%sItemImageInDB, error=%s", names.logName, e.errorMessage().c_str());
    return false;
  }
}

bool CppSQLite3DB::updateVideoItemURIInDB(const PlayItem* item) {
  if (!item) return false;
  try {
    CppSQLite3FormatBuffer sql;
    // Only the address is stored, and an empty albumURI_ becomes a null pointer through
    // videoPictureAddress.
    runNarrowStatement(sql.format("UPDATE TB_VideoList SET AlbumURI=%Q WHERE Video_Id=%d;",
                                  videoPictureAddress(*item), item->dbId_));
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB updateVideoItemURIInDB, error=%s", e.errorMessage().c_str());
    return false;
  }
}

bool CppSQLite3DB::updateMusicItemLylicsInDB(const PlayItem* item) {
  if (!item) return false;
  try {
    CppSQLite3FormatBuffer sql;
    // Only RealLylics is written; Lylics is left as it is.
    runNarrowStatement(sql.format("UPDATE TB_PlayList SET RealLylics=%Q WHERE Play_Id=%d;",
                                  item->realLylics_.c_str(), item->dbId_));
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB updateMusicItemLylicsInDB, error=%s", e.errorMessage().c_str());
    return false;
  }
}
