#pragma once
// The member's own music on the service: like and cancel like, my albums (list, new album, add
// songs) and the play list kept on the service (upload and download). Each call returns what the
// service said; the messages and local changes are the caller's.
#include <string>
#include <utility>
#include <vector>

namespace net::api {

struct SimpleResult {
  std::string url;
  int status = 0;
  bool parsed = false;
  int parseError = 0;
  std::string code;
  std::string retType;
};

// Like ("jMusicLikeProc") or cancel ("jMusicLikeCancel") one song for the member.
// "0" and "E00021" both mean the like state is now the asked one.
SimpleResult requestLike(const std::string& mediaId, bool cancel);
inline bool likeToggled(const SimpleResult& r) {
  return r.status == 200 && r.parsed && (r.code == "0" || r.code == "E00021");
}

struct AlbumAddResult : SimpleResult {
  std::string maxChk;  // "true" when the album is full
  int okCount = 0, noDataCount = 0, overlapCount = 0, errorCount = 0;
};
// Adds songs to the member's album: "mxnm" album id, "xgnms" ids, "mxlopths" "W" and "mxflgs" "1"
// per song, lists joined by ";".
AlbumAddResult requestAddToMyAlbum(const std::string& albumId, const std::vector<std::string>& mediaIds);

struct MyAlbumsResult : SimpleResult {
  std::vector<std::pair<std::string, std::string>> albums;  // (MA_ID, MA_TITLE with "&nbsp;" as a blank)
};
MyAlbumsResult requestMyAlbums();

struct NewAlbumResult : SimpleResult {
  std::string albumId;  // DATA0 → newMyAlbumResult
};
NewAlbumResult requestNewAlbum(const std::string& name);

// Upload: "sptf=4", "lsi" ids ("0" for a local file) joined by ",", "llp" "N" or the local path
// joined by ",".
struct SyncEntry {
  std::string mediaId;  // empty for a local file
  std::string filePath;
};
SimpleResult requestSyncUpload(const std::vector<SyncEntry>& entries);

struct SyncDownloadResult : SimpleResult {
  std::string songIds;  // DATA1 → SYNC_SONGID, entries joined by ";"
  std::string files;    // DATA1 → SYNC_FIlE, entries joined by ";"
};
SyncDownloadResult requestSyncDownload();

// Splits at every `separator`, keeping empty entries.
std::vector<std::string> splitKeepEmpty(const std::string& text, char separator);

}  // namespace net::api
