/*
 * Turns the downloader's callbacks into samples in the two PushSource queues that the chains read.
 * The constructor either takes over a handed-over downloader, which marks the source as
 * restarting, or creates its own, and registers this source as the downloader's owner. initialize
 * retries the downloader up to three times, then copies its tracks. next reports room to the
 * downloader so that delivery is paced by one queue.
 */
#include "media/urlsource/url_source.h"

#include <cstdio>

#include "vexil/log.h"

namespace media {

UrlSource::UrlSource(LoaderListener& listener, std::shared_ptr<UrlSourceDownloader> handedOver, double startSeconds,
                     std::string cachePath)
    : listener_(listener),
      downloader_(std::move(handedOver)),
      restarting_(downloader_ != nullptr),
      startSeconds_(startSeconds) {
  // A handed-over downloader keeps its own cache settings; cachePath is used only for a new one.
  if (!downloader_) downloader_ = std::make_shared<UrlSourceDownloader>(this, std::move(cachePath));
  downloader_->setOwner(this);
}

UrlSource::~UrlSource() {
  stopDownload();
  // Detached so that deliveries after this point cannot reach a destroyed source.
  downloader_->setOwner(nullptr);
  clear();
}

void UrlSource::stopDownload() {
  if (!handedOver_) downloader_->stop();
}

void UrlSource::handOver() {
  handedOver_ = true;
  // Delivery is paused and the owner cleared, so frames stop arriving here until the next source
  // claims the downloader.
  downloader_->setDeliveryPaused(true);
  downloader_->setOwner(nullptr);
}

void UrlSource::cancel() {
  cancelled_ = true;
  downloader_->cancel();
}

int UrlSource::initialize(const std::string& url) {
  int rc = downloader_->initialize(url, restarting_, startSeconds_);
  // Attempts 2 and 3 start over with restarting false, not continuing a handed-over download. A
  // cancel stops further attempts, so there are at most three calls.
  for (int attempt = 2; rc != 0 && attempt <= 3 && !cancelled_; ++attempt) {
    vexil::log(attempt == 2 ? "UrlSourceFilter::initialize downloader_->initialize failed=%d"
                            : "UrlSourceFilter::initialize downloader_->initialize failed2=%d",
               rc);
    rc = downloader_->initialize(url, false, startSeconds_);
  }
  if (rc != 0) {
    if (!cancelled_) vexil::log("UrlSourceFilter::initialize downloader_->initialize failed3=%d", rc);
    return kInitializeFailed;
  }
  if (!downloader_->audioTrack() && !downloader_->videoTrack()) {
    std::fputs("source has no track\n", stdout);
    return kNoTrack;
  }
  setTracks(downloader_->audioTrack(), downloader_->videoTrack(), downloader_->durationMs());
  return 0;
}

bool UrlSource::next(TrackType kind, SamplePtr& out, std::stop_token stop) {
  if (!PushSource::next(kind, out, stop)) return false;
  // The downloader waits for room once the pacing queue is full; it hears of room once, when the
  // queue has drained to half.
  const bool pacing = kind == TrackType::Audio || !audioTrack();
  // Tests for equality rather than below, so roomAvailable fires once as the queue drains past
  // that count.
  if (pacing && waitingSamples() == UrlSourceDownloader::kResumeBelow) downloader_->roomAvailable();
  return true;
}

int UrlSource::waitingSamples() {
  // Counts the audio queue when there is an audio track, or when there is no track at all. This
  // matches the pacing choice in next.
  return static_cast<int>(audioTrack() || !videoTrack() ? audioWaiting() : videoWaiting());
}

void UrlSource::onLoadFailed(int code) { listener_.onLoaderEvent(code, 0); }

void UrlSource::onProgress(int percent) { listener_.onLoaderProgress(percent); }

void UrlSource::onAudioFrame(const std::uint8_t* data, int length, std::uint64_t time) {
  // exchange lets only the first audio frame move startSeconds_; for example, time 441000 at clock
  // 44100 gives 10 seconds.
  if (restarting_ && firstAudio_.exchange(false)) {
    const TrackInfo* a = audioTrack();
    if (a && a->clock > 0) startSeconds_ = static_cast<double>(time) / a->clock;
  }
  PushSource::onAudioFrame(data, length, time);
}

void UrlSource::onVideoFrame(const std::uint8_t* data, int length, std::uint64_t time) {
  PushSource::onVideoFrame(data, length, time);
}

void UrlSource::onDeliveryEnded() { finish(); }

}  // namespace media
