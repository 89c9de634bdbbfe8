#pragma once
// The pipeline of a streamed video: its source is fed by the URL source downloader. A seek does
// not move this player: the video player hands the downloader to a new player that starts at the
// seek point (setRestart), so seek itself refuses.
#include <memory>
#include <mutex>
#include <string>

#include "media/pipeline/media_player.h"
#include "media/urlsource/url_source.h"

namespace media {

class UrlPlayer : public MediaProcessor, private LoaderListener {
public:
  // `cachePath` empty: the user's video cache.
  explicit UrlPlayer(soundlib::SoundLibrary& library, std::string cachePath = {});
  ~UrlPlayer() override;

  // Before open: continue with the downloader of the player this one replaces, at `seconds`.
  void setRestart(std::shared_ptr<UrlSourceDownloader> downloader, double seconds);
  // 0, or -1 when the download did not start, has no track, or a track has no decoder.
  int open(const std::string& url) override;
  int seek(double) override { return -1; }
  // From any thread while open runs on another: open gives up at once and returns -1.
  void cancelOpen();

  // The download, for a seek that hands it to the next player (null before open).
  std::shared_ptr<UrlSourceDownloader> downloader() const;
  // The old player keeps its hands off the downloader from now on.
  void handOverDownloader();
  // Seconds the stream (re)started at: the first sound after a restart, else 0.
  double startSeconds() const;

private:
  void onStopping() override;
  void onLoaderEvent(int code, int value) override { notifyLoaderEvent(code, value); }
  void onLoaderProgress(int percent) override { notifyLoaderProgress(percent); }

  std::string cachePath_;
  std::shared_ptr<UrlSourceDownloader> restartDownloader_;
  double restartSeconds_ = 0;
  std::shared_ptr<UrlSource> urlSource_;
  std::mutex openMutex_;  // `opening_` between open's thread and cancelOpen's
  std::shared_ptr<UrlSource> opening_;
  bool cancelled_ = false;  // under openMutex_
};

}  // namespace media
