/*
 * Opens a stream for the pipeline by building a UrlSource, either with a fresh downloader or with
 * the one given to setRestart, and passing it to openSource once its initialize succeeds. open
 * publishes the source in opening_ under openMutex_, so cancelOpen on another thread can cancel it
 * while initialize blocks. onStopping stops the download, unless the downloader was handed over.
 */
#include "media/urlsource/url_player.h"

namespace media {

UrlPlayer::UrlPlayer(soundlib::SoundLibrary& library, std::string cachePath)
    : MediaProcessor(library), cachePath_(std::move(cachePath)) {}

UrlPlayer::~UrlPlayer() {
  stop();
  // The source (and with it a download that was not handed over) goes before this player's hooks.
  source_.reset();
  urlSource_.reset();
}

void UrlPlayer::setRestart(std::shared_ptr<UrlSourceDownloader> downloader, double seconds) {
  restartDownloader_ = std::move(downloader);
  restartSeconds_ = seconds;
}

int UrlPlayer::open(const std::string& url) {
  // The restart downloader is moved out, so a later open starts its own downloader, but it reuses
  // restartSeconds_.
  auto source = std::make_shared<UrlSource>(static_cast<LoaderListener&>(*this), std::move(restartDownloader_), restartSeconds_, cachePath_);
  {
    std::lock_guard lock(openMutex_);
    if (cancelled_) return -1;
    opening_ = source;
  }
  // Runs without openMutex_ held, so that cancelOpen can reach opening_ while this blocks.
  const int rc = source->initialize(url);
  {
    std::lock_guard lock(openMutex_);
    opening_.reset();
    // Once cancelled, open fails even when initialize has succeeded.
    if (cancelled_) return -1;
  }
  if (rc != 0) return -1;
  urlSource_ = source;
  return openSource(std::move(source));
}

void UrlPlayer::cancelOpen() {
  std::lock_guard lock(openMutex_);
  cancelled_ = true;
  if (opening_) opening_->cancel();
}

std::shared_ptr<UrlSourceDownloader> UrlPlayer::downloader() const {
  return urlSource_ ? urlSource_->downloader() : nullptr;
}

void UrlPlayer::handOverDownloader() {
  if (urlSource_) urlSource_->handOver();
}

double UrlPlayer::startSeconds() const { return urlSource_ ? urlSource_->startSeconds() : 0; }

void UrlPlayer::onStopping() {
  if (urlSource_) urlSource_->stopDownload();
}

}  // namespace media
