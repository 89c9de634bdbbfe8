#pragma once
// The pipeline's source for a stream: the samples the URL source downloader delivers, queued for
// the two chains. It owns its downloader, or takes over the one of the player it replaces after a
// seek; a downloader that was handed over is left running when this source goes.
#include <atomic>
#include <memory>
#include <string>

#include "media/pipeline/sample_source.h"
#include "media/urlsource/url_source_downloader.h"

namespace media {

// Where a source's load failures and progress go (the stream player).
class LoaderListener {
public:
  virtual ~LoaderListener() = default;
  virtual void onLoaderEvent(int code, int value) = 0;
  virtual void onLoaderProgress(int percent) = 0;
};

class UrlSource : public PushSource, public UrlSourceEvent {
public:
  static constexpr int kInitializeFailed = 255;
  static constexpr int kNoTrack = 254;

  // `handedOver`: the downloader of the player this one replaces, restarted at `startSeconds`.
  UrlSource(LoaderListener& listener, std::shared_ptr<UrlSourceDownloader> handedOver, double startSeconds,
            std::string cachePath = {});
  ~UrlSource() override;

  // 0; 255 when the downloader did not start after three attempts; 254 when there is no track.
  int initialize(const std::string& url);
  const std::shared_ptr<UrlSourceDownloader>& downloader() const { return downloader_; }
  // Leaves the downloader to the next player: its frames stop coming here.
  void handOver();
  // Stops the download, unless it was handed over.
  void stopDownload();
  // From any thread: initialize gives up at once (no further attempt) with kInitializeFailed.
  void cancel();
  // Seconds of the first sound after a restart (the seconds asked for until it comes).
  double startSeconds() const { return startSeconds_; }

  bool next(TrackType kind, SamplePtr& out, std::stop_token stop) override;

  // UrlSourceEvent
  int waitingSamples() override;
  void onLoadFailed(int code) override;
  void onProgress(int percent) override;
  void onAudioFrame(const std::uint8_t* data, int length, std::uint64_t time) override;
  void onVideoFrame(const std::uint8_t* data, int length, std::uint64_t time) override;
  void onDeliveryEnded() override;

private:
  LoaderListener& listener_;
  std::shared_ptr<UrlSourceDownloader> downloader_;
  std::atomic<bool> handedOver_{false};
  const bool restarting_;
  std::atomic<double> startSeconds_;
  std::atomic<bool> firstAudio_{true};
  std::atomic<bool> cancelled_{false};
};

}  // namespace media
