// Songs from the catalogue into the queue, and the play procedure of one song: the stream
// information with its decisions, the daily limit, pictures, lyrics and the engine.
#include <algorithm>
#include <filesystem>

#include "app/channels/monitor_channel.h"
#include "app/core/texts.h"
#include "app/core/window_messages.h"
#include "app/core/zemyo_music_core.h"
#include "settings/global.h"
#include "net/api/album_picture.h"
#include "net/api/lyrics.h"
#include "net/api/song_list.h"
#include "net/api/stream_info.h"
#include "net/api_call.h"
#include "net/http_client.h"
#include "store/cppsqlite3_db.h"
#include "store/store_transaction.h"
#include "vexil/log.h"

namespace core {

// session_ is built on the same store. Its constructor already publishes the session values and
// registers their provider.
ZemyoMusicCore::ZemyoMusicCore(CppSQLite3DB& db, WindowSide& window, SongQueue& queue, SongEngine& engine)
    : db_(db), window_(window), queue_(queue), engine_(engine), session_(db) {}

// The lyrics threads capture this and post through window_, so they are joined before any member
// is destroyed.
ZemyoMusicCore::~ZemyoMusicCore() { waitForLyrics(); }

PlayItem* ZemyoMusicCore::requestSongList(const std::string& songIds) {
  // Once the queue holds kMaxSongs songs, no request is made; the message shows and null is
  // returned.
  if (queue_.size() >= SongQueue::kMaxSongs) {
    window_.showMessage(kPlayListFullMessage);
    return nullptr;
  }
  const auto r = net::api::requestSongList(songIds);
  // Only a "DataSet" answer adds rows, and the result is what addSongRows returns. Any other
  // success returns null silently. A failure shows a message only when the rights holder blocked
  // the songs.
  if (r.success()) return r.retType == "DataSet" ? queue_.addSongRows(r.rows) : nullptr;
  if (r.blockedByRightsHolder()) window_.showMessage(texts::kRightsHolderBlocked);
  return nullptr;
}

PlayItem* ZemyoMusicCore::addMusicFromWeb(const std::string& songIds, bool play) {
  window_.setWaitCursor(true);
  PlayItem* first = nullptr;
  {
    // The block ends the transaction before the order update and the refresh read the store.
    StoreTransaction transaction(db_);
    first = requestSongList(songIds);
    transaction.commit();
  }
  db_.updateMusicItemOrderInDB();
  queue_.refresh();
  window_.setWaitCursor(false);
  // Only the first added song is played, and only when the caller asked for playback.
  if (play && first) playMusicItem(first);
  return first;
}

// The test is by pointer identity in the store's play list. It checks that a kept pointer still
// names a listed song before it is used.
bool ZemyoMusicCore::isKnownItem(const PlayItem* item) const {
  return item && std::find(db_.playList_.begin(), db_.playList_.end(), item) != db_.playList_.end();
}

bool ZemyoMusicCore::playMusicItem(PlayItem* item) {
  if (!item) return false;
  // Whatever played before stops first, and the monitor no longer names it.
  if (monitor_ && monitor_->valid()) monitor_->setLastPlayback(0, "");
  engine_.stop();
  window_.stopVideo();

  // The device test comes after stopping, so a refusal leaves nothing playing.
  if (!engine_.hasOutputDevice()) {
    window_.showMessage(texts::kNoOutputDevice);
    return false;
  }
  if (!item->fileURI_.empty()) {
    std::error_code ec;
    // The error_code overload does not throw; an error while checking counts as a missing file.
    if (!std::filesystem::exists(item->fileURI_, ec)) {
      window_.showMessage(texts::kFileMissing);
      return false;
    }
    item->fullPlay_ = false;  // local files are never reported
    return startSong(item, false);
  }

  const bool member = session_.signedIn();
  bool countOver = false;
  // Only a member with a positive daily limit can be over it; a guest never is.
  if (member && nStreamMusicPlayMax_ > 0) countOver = db_.isPlayCountOver(nStreamMusicPlayMax_);
  // The take-over token serves this one request: kept on the item it would go out again with a
  // later play, after another sign-in or for a guest, as somebody else's token.
  const std::string takeOver = member ? item->anotherChk_ : std::string();
  item->anotherChk_.clear();
  if (!takeOver.empty()) session_.changeToken(takeOver);

  net::api::StreamInfoResult r;
  // Only an unreachable server offers a retry, and each retry sends the same request again. Any
  // other non-200 status shows one message. For example, 404 shows the failure text followed by
  // "(404)", and the play fails.
  for (;;) {
    r = net::api::requestStreamInfo(item->mediaId_, Global::instance().audioQuality_, takeOver);
    if (r.status == 200) break;
    const std::string text = std::string(texts::kStreamInfoFailed) + "(" + std::to_string(r.status) + ")";
    if (r.status == net::kUnreachable) {
      if (window_.showMessageWithRetry(text, texts::kRetryButton)) continue;
    } else {
      window_.showMessage(text);
    }
    return false;
  }
  if (!r.parsed) {
    net::logRequest(r.url, r.body);
    window_.showMessage(std::string(texts::kStreamInfoFailed) + "(P)");
    return false;
  }
  // Codes "0" and "A00003" reach this point only with an unexpected RetType.
  if (!r.accepted()) {
    net::logRequest(r.url, r.body);
    // A refused code was logged by the request; a success code with another RetType was not.
    if (r.code == "0" || r.code == "A00003") vexil::log("URL=[%s], responce=[%s]", r.url.c_str(), r.code.c_str());
    window_.showMessage(std::string(texts::kStreamInfoFailed) + "(" + r.code + ")" + r.retMsg);
    return false;
  }

  const net::api::StreamInfo& info = r.info;
  // These values are copied before the member tests below, so the item is updated even when the
  // play is then refused.
  item->lylics_ = info.lyrics;
  item->liked_ = info.liked;
  item->totalTime_ = item->duration_ = info.songDuration;
  item->webURI_ = info.streamUrl;
  item->nLogSecond_ = info.logSecond;
  item->logParam_ = info.logParam;
  window_.setLikeHint(item->liked_ ? texts::kLikeHintLiked : texts::kLikeHintNotLiked);

  if (member) {
    // Confirming keeps the new take-over token on the item and posts a play request for it. The
    // current call fails either way, and the re-posted play sends that token once (see the
    // clearing above).
    if (r.otherDevice()) {
      if (window_.confirm(texts::kOtherDevice, texts::kPlayButton, texts::kCancelButton)) {
        item->anotherChk_ = info.anotherChk;
        window_.post(UM_PLAY_ITEM, 1, reinterpret_cast<std::intptr_t>(item));
      }
      return false;
    }
    // Adult songs need both a confirmed check and an adult answer. A confirmed non-adult is
    // blocked, and with repeat-all and at least two songs the queue moves on with wrap. A member
    // who never confirmed is asked to verify.
    if (info.adult && !(session_.adultConfirmed() && session_.adult())) {
      if (session_.adultConfirmed()) {
        window_.post(UM_NOTICE, kNoticeAdultBlocked, 0);
        if (Global::instance().repeat_ == Global::RepeatAll && queue_.size() >= 2) window_.post(UM_NEXT_WRAP, 1, 0);
      } else {
        window_.post(UM_NOTICE, kNoticeAdultVerify, 0);
      }
      return false;
    }
    if (!info.licensed) {
      window_.showMessage(texts::kRightsHolderBlocked);
      return false;
    }
    if (info.dpmrstm) {
      const int type = info.dpmrstmPopType;
      // Only these pop-up types store the count and amount and post the alert. Any other type is
      // ignored, and in every case the play goes on.
      if (type == 100 || type == 200 || type == 300 || type == 400 || type == 500) {
        usageAlertCount_ = info.dpmrstmCount;
        usageAlertAmount_ = info.dpmrstmAmount;
        window_.post(UM_NOTICE, kNoticeUsageAlert, type);
      }
    }
  } else {
    if (!info.licensed) {
      window_.showMessage(texts::kRightsHolderBlocked);
      return false;
    }
    // A guest asked to sign in for an adult song gets the login dialog on confirm. Otherwise, with
    // at least two songs, the queue skips to the next one: with wrap under repeat-all, without
    // wrap under no-repeat, and not at all in other repeat modes.
    if (info.adult) {
      if (window_.confirm(texts::kAdultNeedsSignIn, texts::kLoginButton, texts::kCancelButton)) {
        openLoginDialog();
      } else if (queue_.size() >= 2) {
        const int repeat = Global::instance().repeat_;
        if (repeat == Global::RepeatAll) window_.post(UM_NEXT_WRAP, 1, 0);
        else if (repeat == Global::RepeatNone) window_.post(UM_NEXT_NO_WRAP, 1, 0);
      }
      return false;
    }
  }

  // The licence test passed: a full play unless the service grants only a preview.
  item->fullPlay_ = true;
  if (info.preview) {
    item->fullPlay_ = false;
    window_.showPreviewNotice();
  }

  if (!info.albumImagePath.empty()) item->albumURI_ = "https:" + info.albumImagePath;
  // The picture is fetched on this thread, before playback starts, and only when the item has
  // none. Lyrics are fetched in the background.
  if (!item->hasImage() && !info.albumImagePath82.empty()) fetchPicture(item, "https:" + info.albumImagePath82);
  if (item->realLylics_.empty()) startLyricsFetch(item);

  // The guest sign-in notice is posted only after the song has actually started.
  if (!startSong(item, countOver)) return false;
  if (!member) window_.post(UM_NOTICE, kNoticeSignIn, 0);
  return true;
}

bool ZemyoMusicCore::startSong(PlayItem* item, bool countOver) {
  // When over the limit the song is opened with load false. It is then stopped at once, and the
  // item is kept for abusingCheckPassed, which plays it after the check page succeeds.
  if (!engine_.open(item, !countOver)) {
    window_.showMessage(texts::kSongReceiveFailed);
    return false;
  }
  if (countOver) {
    pLastStreamMusicPlayItemByCatcha_ = item;
    vexil::log("Music Play Count Checking: pLastStreamMusicPlayItemByCatcha_=[%d], nStreamMusicPlayMax_=[%d]",
               item->dbId_, nStreamMusicPlayMax_);
    window_.callScript("221", std::to_string(nStreamMusicPlayMax_));
    window_.showStoppedState();
    engine_.stop();
    return false;
  }
  // The song is recorded as started and in use before the engine starts, so the window and the
  // monitor already name it.
  queue_.noteStarted(item);
  db_.setMusicItemInUse(item);
  window_.showSongStarted(item);
  if (monitor_ && monitor_->valid()) monitor_->setLastPlayback('M', item->mediaId_ + ",Play");
  engine_.start();
  window_.notifyDeskBand(true);
  if (Global::instance().showAlarm_) window_.showSongNotification(item);
  return true;
}

void ZemyoMusicCore::fetchPicture(PlayItem* item, const std::string& url) {
  PlayPicture picture;
  std::uint32_t color = 0;
  // On failure the item keeps its old picture and only the URL is logged.
  if (!net::api::fetchAlbumPicture(url, picture, color)) {
    vexil::log("ZemyoMusicCore::fetchPicture failed [%s]", url.c_str());
    return;
  }
  item->albumImage_ = std::move(picture);
  item->albumType_ = 1;
  item->albumColor_ = color;
  // Only an item with a database row (dbId_ above 0) gets its picture written to the store.
  if (item->dbId_ > 0) db_.updateMusicItemImageInDB(item);
}

void ZemyoMusicCore::startLyricsFetch(PlayItem* item) {
  // The request text, the item and a new generation mark this fetch as the latest one. A result
  // from an older fetch then fails the test in onLyricsReady.
  lyricsRequest_ = net::api::lyricsRequestText(item->mediaId_);
  lyricsItem_ = item;
  const std::uint64_t generation = ++lyricsGeneration_;
  // Finished fetches are let go; a running one is left to end on its own (its result is then
  // ignored, as it is no longer for the song being fetched).
  std::erase_if(lyricsThreads_, [](const LyricsThread& t) { return t.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  LyricsThread t;
  t.done = done;
  // The thread captures a copy of the request body, so a later fetch rewriting lyricsRequest_
  // cannot change it. The ready message is posted only when lyrics came back, while done is set in
  // every case.
  t.thread = std::jthread([this, item, generation, done, body = lyricsRequest_] {
    if (auto lyrics = net::api::fetchLyrics(body)) {
      {
        std::lock_guard lock(lyricsMutex_);
        lyricsResults_.push_back({item, generation, std::move(*lyrics)});
      }
      window_.post(UM_LYRICS_READY, 0, reinterpret_cast<std::intptr_t>(item));
    }
    done->store(true);
  });
  lyricsThreads_.push_back(std::move(t));
}

void ZemyoMusicCore::onLyricsReady(PlayItem* item) {
  std::vector<LyricsResult> results;
  {
    std::lock_guard lock(lyricsMutex_);
    // The whole shared list is taken, so results failing the test below are dropped rather than
    // kept for a later call.
    results.swap(lyricsResults_);
  }
  for (auto& r : results) {
    // Only the latest fetch counts, and only while its song is still in the play list.
    if (r.item != item || r.generation != lyricsGeneration_ || item != lyricsItem_ || !isKnownItem(item)) continue;
    item->realLylics_ = std::move(r.text);
    db_.updateMusicItemLylicsInDB(item);
  }
}

// Clearing the list destroys the jthreads, which request a stop and join each one; a running fetch
// is waited for.
void ZemyoMusicCore::waitForLyrics() { lyricsThreads_.clear(); }

}  // namespace core
