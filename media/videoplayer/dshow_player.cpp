#include "media/videoplayer/dshow_player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#include "media/urlsource/url_player.h"
#include "store/play_item.h"
#include "vexil/log.h"
#include "vexil/singleton.h"
#include "vexil/thread_name.h"

namespace media {

DShowPlayer& DShowPlayer::instance() { return vexil::singleton<DShowPlayer>::instance(); }

// One open on its own thread. The pipeline has no owner while it opens: whatever its loader says
// then belongs to an attempt that may already be stale; the answer comes as UM_VIDEO_OPENED.
struct DShowPlayer::Opening {
  std::uint32_t number = 0;
  Kind kind = None;
  std::unique_ptr<FilePlayer> file;
  std::unique_ptr<UrlPlayer> url;
  std::atomic<int> rc{-1};
  std::jthread worker;
};

DShowPlayer::DShowPlayer() = default;

DShowPlayer::~DShowPlayer() { close(); }

MediaProcessor* DShowPlayer::processor() const {
  if (kind_ == File) return filePlayer_.get();
  if (kind_ == Stream) return urlPlayer_.get();
  return nullptr;
}

void DShowPlayer::post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) const {
  if (mainWindow_) platform::postMessage(mainWindow_, msg, wParam, lParam);
}

std::string DShowPlayer::uno() const { return memberNumber_ ? memberNumber_() : std::string(); }

void DShowPlayer::setVideoSink(VideoSink* sink) {
  sink_ = sink;
  if (MediaProcessor* p = processor()) p->setVideoSink(sink);
}

void DShowPlayer::setVolume(int percent, bool muted) {
  volume_ = percent;
  muted_ = muted;
  if (MediaProcessor* p = processor()) p->setVolume(percent, muted);
}

void DShowPlayer::resetForOpen(PlayItem* item) {
  {
    std::lock_guard lock(mutex_);
    position_ = lastPosted_ = decoded_ = 0;
    startSent_ = streamLogSent_ = fullPlaySent_ = false;
    seekDone_ = seekInProgress_ = false;
    ended_ = false;
    playTimes_.clear();
  }
  item_ = item;
}

std::uint32_t DShowPlayer::beginOpen(PlayItem* item) {
  close();
  const std::uint32_t number = ++attempts_;
  auto op = std::make_unique<Opening>();
  op->number = number;
  if (!item || !library_) {
    // Nothing to wait for: the answer is posted at once, in the same order as any other.
    post(UM_VIDEO_OPENED, number, 0);
    opening_ = std::move(op);
    return number;
  }
  resetForOpen(item);
  std::string where;
  if (!item->fileURI_.empty() || item->webURI_.empty()) {
    op->kind = File;
    post(UM_VIDEO_PROGRESS, 100, 0);
    op->file = std::make_unique<FilePlayer>(*library_);
    where = item->fileURI_;
  } else {
    op->kind = Stream;
    post(UM_VIDEO_PROGRESS, 0, 0);
    op->url = std::make_unique<UrlPlayer>(*library_, cachePath_);
    where = item->webURI_;
  }
  MediaProcessor* pipeline = op->file ? static_cast<MediaProcessor*>(op->file.get()) : op->url.get();
  Opening* raw = op.get();
  const platform::WindowHandle window = mainWindow_;
  op->worker = std::jthread([raw, pipeline, where, window, number] {
    vexil::setThreadName("zm-vopen");
    int rc = -1;
    try {
      rc = pipeline->open(where);
    } catch (const std::exception& e) {
      vexil::log("DShowPlayer::open failed: %s", e.what());
    } catch (...) {
      vexil::log("DShowPlayer::open failed");
    }
    raw->rc = rc;
    if (window) platform::postMessage(window, UM_VIDEO_OPENED, number, rc == 0 ? 1 : 0);
  });
  opening_ = std::move(op);
  return number;
}

DShowPlayer::OpenResult DShowPlayer::finishOpen(std::uint32_t attempt) {
  if (!opening_ || opening_->number != attempt) return OpenResult::Stale;
  std::unique_ptr<Opening> op = std::move(opening_);
  if (op->worker.joinable()) op->worker.join();  // it has posted its answer: the join is immediate
  if (op->rc != 0 || op->kind == None) {
    if (item_) vexil::log("DShowPlayer::open failed [%s]", item_->mediaId_.c_str());
    op.reset();
    close();
    return OpenResult::Failed;
  }
  kind_ = op->kind;
  filePlayer_ = std::move(op->file);
  urlPlayer_ = std::move(op->url);
  processor()->setOwner(this);
  takeTracks();
  opened_ = true;
  return OpenResult::Opened;
}

void DShowPlayer::cancelOpening() {
  std::unique_ptr<Opening> op = std::move(opening_);
  if (!op) return;
  if (op->url) op->url->cancelOpen();
  // A cancelled wait ends at once; a file or a head that is being read finishes first.
  if (op->worker.joinable()) op->worker.join();
}

bool DShowPlayer::open(PlayItem* item) {
  close();
  if (!item || !library_) return false;
  resetForOpen(item);
  int rc = -1;
  if (!item->fileURI_.empty() || item->webURI_.empty()) {
    kind_ = File;
    post(UM_VIDEO_PROGRESS, 100, 0);
    filePlayer_ = std::make_unique<FilePlayer>(*library_);
    filePlayer_->setOwner(this);
    rc = filePlayer_->open(item->fileURI_);
  } else {
    kind_ = Stream;
    post(UM_VIDEO_PROGRESS, 0, 0);
    urlPlayer_ = std::make_unique<UrlPlayer>(*library_, cachePath_);
    urlPlayer_->setOwner(this);
    rc = urlPlayer_->open(item->webURI_);
  }
  if (rc != 0) {
    vexil::log("DShowPlayer::open failed [%s]", item->mediaId_.c_str());
    close();
    return false;
  }
  takeTracks();
  opened_ = true;
  return true;
}

void DShowPlayer::takeTracks() {
  MediaProcessor* p = processor();
  p->setVideoSink(sink_);
  p->setVolume(volume_, muted_);
  const TrackInfo* video = p->videoTrack();
  const TrackInfo* audio = p->audioTrack();
  if (video) {
    width_ = video->width();
    height_ = video->height();
  }
  std::lock_guard lock(mutex_);
  videoOnly_ = video && !audio;
  videoClock_ = video && video->clock > 0 ? video->clock : 90000;
  if (videoOnly_)
    clock_ = videoClock_;
  else
    clock_ = audio && audio->clock > 0 ? audio->clock : 8000;
  lastPosted_ = position_;
}

bool DShowPlayer::close() {
  cancelOpening();
  const bool had = processor() != nullptr;
  // The pipeline goes first: its threads call back into this object until it has stopped.
  if (filePlayer_) filePlayer_->setOwner(nullptr);
  if (urlPlayer_) urlPlayer_->setOwner(nullptr);
  filePlayer_.reset();
  urlPlayer_.reset();
  kind_ = None;
  opened_ = false;
  paused_ = false;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  return had;
}

bool DShowPlayer::start() {
  MediaProcessor* p = processor();
  if (!p) return false;
  paused_ = false;
  {
    std::lock_guard lock(mutex_);
    ended_ = false;
  }
  const int rc = p->play();
  vexil::log("DShowPlayer::Start Play success = %d", rc == 0 ? 1 : 0);
  return rc == 0;
}

bool DShowPlayer::stop() {
  MediaProcessor* p = processor();
  if (!p) return false;
  p->stop();
  paused_ = false;
  return true;
}

bool DShowPlayer::pause() {
  MediaProcessor* p = processor();
  if (!p) return false;
  p->pause();
  paused_ = true;
  return true;
}

bool DShowPlayer::seek(double seconds) {
  if (!processor()) return false;
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (kind_ == File) {
    filePlayer_->seek(seconds);
    std::lock_guard lock(mutex_);
    position_ = decoded_ = lastPosted_ = seconds;
  } else {
    // A stream restarts in a new player; until the first picture or sound there is nothing to
    // restart from.
    if (urlPlayer_->framesRendered() == 0 && !startSentOrSound()) return true;
    {
      std::lock_guard lock(mutex_);
      seekInProgress_ = true;
    }
    auto downloader = urlPlayer_->downloader();
    urlPlayer_->handOverDownloader();
    urlPlayer_->setOwner(nullptr);
    urlPlayer_.reset();
    auto next = std::make_unique<UrlPlayer>(*library_, cachePath_);
    next->setOwner(this);
    next->setRestart(downloader, seconds);
    if (next->open(item_->webURI_) != 0) {
      vexil::log("DShowPlayer::seek restart failed at %d", static_cast<int>(seconds));
      {
        std::lock_guard lock(mutex_);
        seekInProgress_ = false;
      }
      close();
      return false;
    }
    urlPlayer_ = std::move(next);
    {
      std::lock_guard lock(mutex_);
      position_ = decoded_ = seconds;
    }
    takeTracks();
    urlPlayer_->play();
    std::lock_guard lock(mutex_);
    seekInProgress_ = false;
  }
  paused_ = false;
  std::lock_guard lock(mutex_);
  seekDone_ = true;
  ended_ = false;
  return true;
}

bool DShowPlayer::startSentOrSound() const {
  std::lock_guard lock(mutex_);
  return !playTimes_.empty();
}

int DShowPlayer::duration() const {
  const MediaProcessor* p = processor();
  return p ? p->durationMs() : 0;
}

bool DShowPlayer::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

double DShowPlayer::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

int DShowPlayer::framesRendered() const {
  const MediaProcessor* p = processor();
  return p ? p->framesRendered() : 0;
}

bool DShowPlayer::isCurrent(const PlayItem* item) const { return opened_ && !ended() && item && item == item_; }

void DShowPlayer::onLoaderEvent(MediaProcessor*, int code, int) { post(UM_VIDEO_LOAD_ERROR, static_cast<std::uintptr_t>(code), 0); }

void DShowPlayer::onLoaderProgress(int percent) { post(UM_VIDEO_PROGRESS, static_cast<std::uintptr_t>(percent), 0); }

void DShowPlayer::sendStreamLogIfDue(const char* logText) {
  // Called with mutex_ held.
  if (streamLogSent_ || !item_ || !item_->fullPlay_ || item_->nLogSecond_ <= 0) return;
  if (static_cast<int>(playTimes_.size()) < item_->nLogSecond_) return;
  streamLogSent_ = true;
  vexil::log(logText, item_->nLogSecond_, static_cast<int>(playTimes_.size()));
  if (reports_) reports_->queuePlayLog(kReportSourceVideo, uno(), item_->logParam_);
}

void DShowPlayer::onSample(MediaProcessor* player, int trackType, const std::uint8_t*, int, std::uint64_t time) {
  const int durationMs = player->durationMs();
  std::lock_guard lock(mutex_);
  if (seekInProgress_) return;
  const bool sound = trackType == 1;
  if (sound && videoOnly_) return;
  const double limit = durationMs > 0 ? durationMs / 1000.0 : 1e9;
  // Sample times are file times: a seek does not restart them, so no base offset is added. The
  // last sound frame may end a little past the movie's length: the times stop there.
  const double at = std::min(static_cast<double>(time) / (sound ? clock_ : videoClock_), limit);
  // The timing track's samples count the seconds played and the end; what the window is told
  // is what is shown or heard: a picture comes when it is shown, while sound is decoded up to two
  // seconds ahead of what is heard.
  if (sound || videoOnly_) decoded_ = at;
  const double shown = sound ? std::min(at, std::max(0.0, player->presentedSeconds())) : at;
  position_ = std::max(position_, shown);
  // Ten reports a second move the bar smoothly; more would only wake the window for nothing.
  if (position_ != lastPosted_ && (std::abs(position_ - lastPosted_) >= 0.1 || position_ >= limit)) {
    // The end is posted as the length itself: seconds turned back into milliseconds can fall a
    // millisecond short of it (10.01 * 1000 < 10010), and the window would never hear the end.
    const long long ms = position_ >= limit ? durationMs : std::llround(position_ * 1000);
    post(UM_VIDEO_POSITION, static_cast<std::uintptr_t>(std::max(0LL, ms)), durationMs);
    lastPosted_ = position_;
  }
  // Pictures only move the position; the seconds and the reports go with the sound decoded.
  if (trackType != 1) return;
  ended_ = durationMs > 0 && position_ >= durationMs / 1000.0;
  playTimes_.insert(static_cast<std::int32_t>(decoded_));
  if (durationMs > 0 && decoded_ >= durationMs / 1000.0) playTimes_.insert(durationMs / 1000);
  if (!item_ || !reports_) return;
  if (!startSent_ && item_->fullPlay_) {
    startSent_ = true;
    reports_->queueStreamCount(kReportSourceVideo, uno(), item_->songId_, item_->albumId_, item_->artistId_, "");
  }
  sendStreamLogIfDue("DShowPlayer::playTimes_ notifyStreamLog lastItem_->nLogSecond_=%d, playTimes_.size()=%d <=================");
  if (!fullPlaySent_ && !seekDone_ && item_->fullPlay_ && ended_) {
    fullPlaySent_ = true;
    reports_->queueFullPlay(kReportSourceVideo, uno(), item_->songId_);
  }
}

void DShowPlayer::onStopped(MediaProcessor* player) {
  const int durationMs = player->durationMs();
  std::lock_guard lock(mutex_);
  if (seekInProgress_) return;
  ended_ = true;
  position_ = lastPosted_ = durationMs / 1000.0;
  if (item_ && reports_) {
    sendStreamLogIfDue("DShowPlayer::playTimes_ notifyStreamLog1 lastItem_->nLogSecond_=%d, playTimes_.size()=%d <=================");
    // A stop before the end is no full play: only a video played to its last second counts.
    const bool reachedEnd = durationMs > 0 && decoded_ >= durationMs / 1000.0 - 1.0;
    if (!fullPlaySent_ && !seekDone_ && item_->fullPlay_ && reachedEnd) {
      fullPlaySent_ = true;
      reports_->queueFullPlay(kReportSourceVideo, uno(), item_->songId_);
    }
  }
  // The window hears of the end once its reports are queued.
  post(UM_VIDEO_POSITION, durationMs, durationMs);
}

}  // namespace media
