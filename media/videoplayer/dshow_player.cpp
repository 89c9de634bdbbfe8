#include "media/videoplayer/dshow_player.h"

#include <algorithm>
#include <cmath>

#include "media/urlsource/url_player.h"
#include "store/play_item.h"
#include "vexil/log.h"
#include "vexil/singleton.h"

namespace media {

DShowPlayer& DShowPlayer::instance() { return vexil::singleton<DShowPlayer>::instance(); }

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

bool DShowPlayer::open(PlayItem* item) {
  close();
  if (!item || !library_) return false;
  {
    std::lock_guard lock(mutex_);
    position_ = lastPosted_ = 0;
    startSent_ = streamLogSent_ = fullPlaySent_ = false;
    seekDone_ = seekInProgress_ = false;
    ended_ = false;
    playTimes_.clear();
  }
  item_ = item;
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
  if (videoOnly_)
    clock_ = video->clock > 0 ? video->clock : 90000;
  else
    clock_ = audio && audio->clock > 0 ? audio->clock : 8000;
  lastPosted_ = position_;
}

bool DShowPlayer::close() {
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
      position_ = seconds;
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
  const bool timing = trackType == 1 ? !videoOnly_ : videoOnly_;
  if (!timing) return;
  // Sample times are file times: a seek does not restart them, so no base offset is added.
  position_ = static_cast<double>(time) / clock_;
  // The last sound frame may end a little past the movie's length: the position stops there.
  if (durationMs > 0) position_ = std::min(position_, durationMs / 1000.0);
  if (position_ != lastPosted_) {
    post(UM_VIDEO_POSITION, static_cast<std::uintptr_t>(position_ * 1000), durationMs);
    lastPosted_ = position_;
  }
  // Pictures only move the position; the seconds and the reports go with the sound.
  if (trackType != 1) return;
  ended_ = durationMs > 0 && position_ >= durationMs / 1000.0;
  playTimes_.insert(static_cast<std::int32_t>(position_));
  if (ended_) playTimes_.insert(durationMs / 1000);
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
  post(UM_VIDEO_POSITION, durationMs, durationMs);
  ended_ = true;
  lastPosted_ = durationMs / 1000.0;
  if (!item_ || !reports_) return;
  sendStreamLogIfDue("DShowPlayer::playTimes_ notifyStreamLog1 lastItem_->nLogSecond_=%d, playTimes_.size()=%d <=================");
  // A stop before the end is no full play: only a video seen to its last second counts.
  const bool reachedEnd = durationMs > 0 && position_ >= durationMs / 1000.0 - 1.0;
  if (!fullPlaySent_ && !seekDone_ && item_->fullPlay_ && reachedEnd) {
    fullPlaySent_ = true;
    reports_->queueFullPlay(kReportSourceVideo, uno(), item_->songId_);
  }
}

}  // namespace media
