#include "audio/engine/play_status_tracker.h"

#include <cmath>

#include "vexil/log.h"

namespace audio {

void PlayStatusTracker::resetSong(std::int64_t startTimeSeconds) {
  startTime_ = startTimeSeconds;
  startSent_ = countSent_ = fullSent_ = false;
  playTimes_.clear();
  endTimer_.reset();
  currPosSec_ = 0;
}

RoundResult PlayStatusTracker::round(const PlayItem* item, bool local, double librarySeconds,
                                     std::atomic<bool>& ended, Clock::time_point now, bool debug) {
  const bool fullPlay = item && item->fullPlay_;
  const int duration = item ? item->duration_ : 0;
  // Length: the stream's, else the service's for a full play (or a short song), else a 60-second preview.
  int L = totalTime_;
  if (L < 1) L = (fullPlay || duration < 59) ? duration : 60;
  const int P = static_cast<int>(std::trunc(librarySeconds)) + startOffsetSec_;
  if (debug)
    vexil::log("LocalPlayer::checkPlayStatus lastPosSec=%d,startOffsetSec_=%d,currPosSec_=%d,totalTime_=%d", P,
               startOffsetSec_.load(), currPosSec_.load(), totalTime_.load());
  const int endPos = fullPlay ? duration : L;
  // The library jumps back to the start when a stream runs out: near the end that is the end.
  const int cur = currPosSec_;
  if (librarySeconds < 0 || P < 0 || (P < cur && L - cur >= 0 && L - cur <= 3 && P == startOffsetSec_)) {
    if (debug) vexil::log("LocalPlayer::checkPlayStatus rewinded. play complete");
    currPosSec_ = endPos;
    ended = true;
  } else {
    currPosSec_ = P;
  }
  if (!fullPlay && totalTime_ == 59) totalTime_ = 60;
  // Sitting at the end (or one second before it) for 3 whole seconds ends the song too.
  if (L == currPosSec_ || L == currPosSec_ + 1) {
    if (!endTimer_) endTimer_ = now;
    if (std::chrono::duration_cast<std::chrono::seconds>(now - *endTimer_).count() >= 3) {
      ended = true;
      currPosSec_ = endPos;
      vexil::log("LocalPlayer::checkPlayStatus end checked. play complete");
    }
  }
  playTimes_.insert(currPosSec_);
  if (ended) playTimes_.insert(L);

  RoundResult r;
  r.position = currPosSec_;
  r.length = fullPlay ? duration : L;
  if (!local && item) {
    if (!startSent_ && fullPlay) {
      r.queueStreamCount = true;
      startSent_ = true;
    }
    if (!countSent_ && fullPlay && item->nLogSecond_ > 0 &&
        playTimes_.size() >= static_cast<size_t>(item->nLogSecond_)) {
      vexil::log("LocalPlayer::playTimes_ notifyStreamLog lastItem_->nLogSecond_=%d, playTimes_.size()=%d "
                 "<=================",
                 item->nLogSecond_, static_cast<int>(playTimes_.size()));
      r.queuePlayLog = true;
      countSent_ = true;
    }
    if (!fullSent_ && !seeked_ && fullPlay && ended) {
      r.queueFullPlay = true;
      fullSent_ = true;
    }
  }
  return r;
}

}  // namespace audio
