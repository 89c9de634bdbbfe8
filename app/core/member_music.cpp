// Like, my album, play-list synchronisation and the start statistics.
#include "app/core/texts.h"
#include "app/core/zemyo_music_core.h"
#include "settings/global.h"
#include "net/api/member_music.h"
#include "net/api/start_statistics.h"
#include "store/store_transaction.h"
#include "store/cppsqlite3_db.h"
#include "vexil/log.h"

namespace core {

// A guest gets the login dialog instead of a request. A song without a media id is left alone.
void ZemyoMusicCore::likeCurrentSong() {
  if (!session_.signedIn()) {
    openLoginDialog();
    return;
  }
  PlayItem* item = db_.musicItemInUse();
  if (!item || item->mediaId_.empty()) return;
  // The request carries the current liked state. The flag and the hint change only when the answer
  // reports that the like was toggled, so a failed request leaves both as they were.
  const auto r = net::api::requestLike(item->mediaId_, item->liked_);
  if (!net::api::likeToggled(r)) return;
  item->liked_ = !item->liked_;
  window_.setLikeHint(item->liked_ ? texts::kLikeHintLiked : texts::kLikeHintNotLiked);
}

// Null entries are skipped. A single song without a media id stops the whole add before any
// request is made. The answer is then tested in a fixed order: HTTP status, parse, the restricted
// code, any other code, then the counts and the full flag. The first failing test shows one
// message and returns false. For example, status 500 shows the failure text followed by "(500)".
bool ZemyoMusicCore::addToMyAlbum(const std::string& albumId, const std::vector<PlayItem*>& items) {
  std::vector<std::string> ids;
  for (const PlayItem* item : items) {
    if (!item) continue;
    if (item->mediaId_.empty()) {
      window_.showMessage(texts::kLocalSongToAlbum);
      return false;
    }
    ids.push_back(item->mediaId_);
  }
  // An empty or all-null selection makes no request and shows no message.
  if (ids.empty()) return false;
  const auto r = net::api::requestAddToMyAlbum(albumId, ids);
  if (r.status != 200) {
    window_.showMessage(std::string(texts::kAlbumAddFailed) + "(" + std::to_string(r.status) + ")");
    return false;
  }
  if (!r.parsed) {
    window_.showMessage(std::string(texts::kAlbumAddFailed) + "(P)");
    return false;
  }
  // This code is tested before the general code test, so it gets its own text rather than the code
  // in brackets.
  if (r.code == "M00002") {
    window_.showMessage(texts::kAlbumRestricted);
    return false;
  }
  if (r.code != "0") {
    window_.showMessage(std::string(texts::kAlbumAddFailed) + "(" + r.code + ")");
    return false;
  }
  // Even with code "0", one song not found or one already in the album fails the whole call.
  if (r.noDataCount >= 1) {
    window_.showMessage(texts::kAlbumNotFound);
    return false;
  }
  if (r.overlapCount >= 1) {
    window_.showMessage(texts::kAlbumOverlap);
    return false;
  }
  // The full flag arrives as text and counts only when it is exactly "true".
  if (r.maxChk == "true") {
    window_.showMessage(texts::kAlbumFull);
    return false;
  }
  return true;
}

// The kept album list is replaced only on a complete success. Any failure leaves the old list and
// shows nothing.
bool ZemyoMusicCore::loadMyAlbums() {
  const auto r = net::api::requestMyAlbums();
  if (r.status != 200 || !r.parsed || r.code != "0") return false;
  db_.myAlbumList_ = r.albums;
  return true;
}

// The local-song test runs before the album is created, so refusing a local song leaves no new
// album behind.
bool ZemyoMusicCore::addToNewAlbum(const std::string& name, const std::vector<PlayItem*>& items) {
  for (const PlayItem* item : items)
    if (item && item->mediaId_.empty()) {
      window_.showMessage(texts::kLocalSongToAlbum);
      return false;
    }
  const auto r = net::api::requestNewAlbum(name);
  if (r.status != 200) {
    window_.showMessage(std::string(texts::kAlbumAddFailed) + "(" + std::to_string(r.status) + ")");
    return false;
  }
  if (!r.parsed || r.albumId.empty()) {
    // A parsed answer without an album id shows its code; an unparsed one shows "(P)".
    window_.showMessage(std::string(texts::kAlbumAddFailed) + (r.parsed ? "(" + r.code + ")" : "(P)"));
    return false;
  }
  // The new album is filled by addToMyAlbum, with its own checks and messages. A failure there
  // leaves the created album in place.
  return addToMyAlbum(r.albumId, items);
}

bool ZemyoMusicCore::uploadPlayList() {
  const auto items = queue_.items();
  if (items.empty()) {
    window_.showMessage(texts::kSyncNothingToSave);
    return false;
  }
  std::vector<net::api::SyncEntry> entries;
  // Each queued song is sent as its media id and file path, in queue order.
  for (const PlayItem* item : items) entries.push_back({item->mediaId_, item->fileURI_});
  const auto r = net::api::requestSyncUpload(entries);
  if (r.status != 200) {
    window_.showMessage(std::string(texts::kSyncSaveFailed) + "(" + std::to_string(r.status) + ")");
    return false;
  }
  if (!r.parsed) {
    window_.showMessage(std::string(texts::kSyncSaveFailed) + "(P)");
    return false;
  }
  if (r.code != "0") {
    window_.showMessage(std::string(texts::kSyncSaveFailed) + "(" + r.code + ")");
    return false;
  }
  return true;
}

bool ZemyoMusicCore::downloadPlayList() {
  // Cancelling returns false before anything changes.
  if (!window_.confirm(texts::kSyncLoadAsk, texts::kOkButton, texts::kCancelButton)) return false;
  auto& global = Global::instance();
  // With random order on, the shuffle is restarted before the request is made, even if the
  // download then fails.
  if (global.random_) queue_.restartShuffle();
  const auto r = net::api::requestSyncDownload();
  if (r.status != 200) {
    window_.showMessage(std::string(texts::kSyncLoadFailed) + "(" + std::to_string(r.status) + ")");
    return false;
  }
  if (!r.parsed) {
    // For a parse failure the URL and the parser's error are logged.
    vexil::log("URL=[%s], responce=[200], parse=%d", r.url.c_str(), r.parseError);
    window_.showMessage(std::string(texts::kSyncLoadFailed) + "(P)");
    return false;
  }
  // This code means nothing is stored to load. It gets its own text instead of counting as a
  // failure code.
  if (r.code == "S00004") {
    window_.showMessage(texts::kSyncNothingToLoad);
    return false;
  }
  if (r.code != "0") {
    window_.showMessage(std::string(texts::kSyncLoadFailed) + "(" + r.code + ")");
    return false;
  }
  // Both lists keep their empty fields, so the id and the file at the same position belong to one
  // entry. For example, ids "12;0;34" with files ";a.mp3;" add a.mp3 as a local file and request
  // "12;34" from the catalogue.
  const auto ids = net::api::splitKeepEmpty(r.songIds, ';');
  const auto files = net::api::splitKeepEmpty(r.files, ';');
  // The queue is emptied only after a successful answer, so a failed download keeps the current
  // list.
  queue_.clear();
  std::string idList;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i].empty()) continue;
    // An id of "0" marks a local file taken from the same position in the file list. If that path
    // is missing or empty, the entry is dropped.
    if (ids[i] == "0") {
      if (i < files.size() && !files[i].empty()) queue_.addLocalFile(files[i]);
      continue;
    }
    if (!idList.empty()) idList += ';';
    idList += ids[i];
  }
  if (!idList.empty()) {
    // The add mode is switched to AddMid only for this request and restored afterwards. The
    // transaction groups the rows that requestSongList inserts.
    const int saved = global.playAddType_;
    global.playAddType_ = Global::AddMid;
    StoreTransaction transaction(db_);
    requestSongList(idList);
    transaction.commit();
    global.playAddType_ = saved;
  }
  // The queue view is refreshed even when only local files, or nothing, were added.
  queue_.refresh();
  return true;
}

// The report is built first, and building it switches the store's user. It is then posted, and the
// report with the post's HTTP status is kept. The status is returned.
int ZemyoMusicCore::sendStartStatistics(bool storeNewlyCreated, bool autorun) {
  const net::api::StartReport report = startReport(storeNewlyCreated, autorun);
  const int status = net::api::postStartReport(report);
  startReportAnswered(report, status);
  return status;
}

net::api::StartReport ZemyoMusicCore::startReport(bool storeNewlyCreated, bool autorun) {
  const std::string kind = net::api::startKind(storeNewlyCreated, autorun);
  // The switch is published before the request is made: its session key must be that of the
  // user the report is for (none when nobody is signed in).
  const std::string memberId = session_.signedIn() ? db_.userStrId_ : std::string();
  // Every call counts as a user switch, even for the same member. An automatic sign-in answer
  // requested before it is therefore not used (see autoLoginAnswered).
  session_.changeUser(memberId);
  return net::api::makeStartReport(db_, kind, memberId);
}

void ZemyoMusicCore::startReportAnswered(const net::api::StartReport& report, int status) {
  net::api::keepStartReport(db_, report, status);
}

}  // namespace core
