#pragma once
// Downloads a music video over plain HTTP into the cache file and feeds its samples to the URL
// source. The main session fetches the file from the start (or, after a seek outside the cache,
// from the seek point's byte offset); its head goes into an MP4 container in push mode until the
// tracks are known. A file whose movie box comes after the media data gets the box fetched first
// by a second session with a Range request. Then a loader thread reads the cache from the delivery
// offset and pushes the media into the container, which hands back whole samples; the loader holds
// back while the source has kHoldBackSamples waiting and goes on when it is down to kResumeBelow.
// A connection that delivers nothing for more than 5 whole seconds, or that drops, is resumed with
// a Range request from the first byte not yet cached.
//
// The cache file: written only here, under fileMutex_. A download that covered the whole stream
// from byte 0 writes an index beside it ("<cache>.idx": the address and the length), replaced
// atomically; a fresh start removes the index before it empties the cache, so the index never
// names a cache that is not whole. A later play of the same address whose cache is whole reads
// the cache with no network at all.
//
// Threads: the sessions' I/O threads deliver the session events (and onHeader / onReady, raised
// from push in the header phases); the loader thread delivers (onFrame, raised from push in the
// media phase), checks for stalls and resumes; the caller's thread runs initialize and stop. The
// counters and flags below are atomics; waiters sleep on `changed_` (with stateMutex_) and every
// change that matters to them wakes it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/containers/container.h"
#include "media/urlsource/url_source_event.h"
#include "net/http_session.h"
#include "net/io_session_event.h"

namespace media {

class MP4Container;

class UrlSourceDownloader : public IoSessionEvent, public ICContainerEvent {
public:
  static constexpr int kOk = 0;
  static constexpr int kNotReady = 253;        // no playable head within the time limit
  static constexpr int kConnectFailed = 254;   // the connection could not even be started
  static constexpr int kNoContainer = 255;     // not an http:// address
  static constexpr int kHoldBackSamples = 301;
  static constexpr int kResumeBelow = 150;
  static constexpr int kMainSession = 1;
  static constexpr int kTailSession = 2;
  // Resumes in a row that bring no new byte before the download is given up.
  static constexpr int kMaxResumesWithoutProgress = 6;

  // `cachePath` empty: the user's cache folder + "zemyomusic.vid".
  explicit UrlSourceDownloader(UrlSourceEvent* owner, std::string cachePath = {});
  ~UrlSourceDownloader() override;
  UrlSourceDownloader(const UrlSourceDownloader&) = delete;
  UrlSourceDownloader& operator=(const UrlSourceDownloader&) = delete;

  // Fresh start (restarting false): 0 once the tracks are known, else 253, 254 or 255. Restart
  // (restarting true, after a seek): delivery continues at the sync point at or before
  // `seekSeconds`, from the cache when it holds it, else from a new download at its offset.
  int initialize(const std::string& url, bool restarting, double seekSeconds);
  // Closes both sessions, ends resuming and joins the loader thread.
  void stop();
  // From any thread: an initialize waiting for the head (now or later) gives up at once with
  // kNotReady. For an open nobody waits for any more (a newer one, the window closing).
  void cancel();
  // The owner changes when a seek hands the downloader to a new source. Returns once no call into
  // the old owner is in progress: the old owner may be destroyed right after.
  void setOwner(UrlSourceEvent* owner);
  // Frames are dropped while delivery is paused (a seek is replacing the source).
  void setDeliveryPaused(bool paused);
  // The owner's queue went down to kResumeBelow: the loader may deliver again.
  void roomAvailable();

  // Known once initialize returned 0 (copies; stable afterwards).
  const TrackInfo* audioTrack() const { return audioIndex_ < 0 ? nullptr : &audioTrack_; }
  const TrackInfo* videoTrack() const { return videoIndex_ < 0 ? nullptr : &videoTrack_; }
  std::int32_t durationMs() const { return durationMs_; }

  // For the player, the tests and the tool.
  bool complete() const { return complete_; }
  bool finished() const { return finished_; }
  bool servedFromCache() const { return fromCache_; }
  std::int64_t downloadStart() const { return downloadStart_; }
  std::int64_t downloaded() const { return downloaded_; }
  std::int64_t streamSize() const { return streamSize_; }
  const std::string& cachePath() const { return cachePath_; }
  // True when the cache index names `url` and the cache file is whole.
  static bool cacheHolds(const std::string& cachePath, const std::string& url);

  // IoSessionEvent
  void onIoError(int sessionId, int errorCode, const std::string& message) override;
  void onConnected(int sessionId) override;
  void onHeaderReceived(int sessionId) override;
  void onDisconnected(int sessionId) override;
  void onSent(int sessionId, std::size_t bytes) override;
  void onReceived(int sessionId, const std::uint8_t* data, std::size_t length) override;

  // ICContainerEvent
  void onHeader() override;
  void onReady() override;
  void onFrame(int track, std::uint64_t time, const std::uint8_t* data, int length) override;

private:
  int freshStart(const std::string& url);
  int restart(double seekSeconds);
  bool startFromCache();
  void sendRequest(int sessionId);
  void receiveMain(const std::uint8_t* data, std::size_t length);
  void receiveTail(const std::uint8_t* data, std::size_t length);
  void headFailed(const char* why);
  void refuse(const char* why);
  void giveUp(const char* why);
  bool openCache(bool truncate);
  void closeCache();
  void noteWholeCache();
  void writeIndex();
  void removeIndex();
  void startLoader();
  void joinLoader();
  void loadStreamData(int number, std::stop_token stop);
  void notifyChanged();
  // Calls f(owner) while the owner cannot change (nothing happens without one). f must not call
  // back into the downloader's owner functions.
  template <class F>
  void withOwner(F&& f) const {
    std::lock_guard lock(ownerMutex_);
    if (owner_) f(*owner_);
  }

  std::string cachePath_;
  std::string url_, host_, port_, path_;  // caller's thread, before any connection
  std::unique_ptr<HTTPSession> main_, tail_;
  std::unique_ptr<MP4Container> container_;  // header phases: I/O thread; media phase: loader

  mutable std::mutex ownerMutex_;
  UrlSourceEvent* owner_ = nullptr;

  std::mutex fileMutex_;  // the cache file descriptor and its contents
  int cacheFd_ = -1;
  std::atomic<int> generation_{0};  // bumped when a restart empties the cache for a new download

  std::mutex stateMutex_;  // with changed_: every waiter's predicate reads atomics below
  std::condition_variable changed_;

  std::atomic<int> phase_{0};  // 0 head, 1 head seen with the media data first, 2 ready
  std::atomic<bool> connecting_{false}, reconnecting_{false}, connected_{false};
  std::atomic<bool> headFailed_{false};  // the head cannot become playable: initialize ends at once
  std::atomic<bool> failed_{false};      // the download was given up
  std::atomic<bool> cancelled_{false};   // nobody waits for this download's head any more
  std::atomic<bool> resumeEnabled_{false};
  std::atomic<bool> complete_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> deliveryPaused_{false};
  std::atomic<bool> fromCache_{false};
  std::atomic<bool> indexWritten_{false};
  std::atomic<bool> room_{false};
  std::atomic<std::int64_t> contentLength_{0};  // first answer of the main session; -1 refused
  std::atomic<std::int64_t> streamSize_{0};
  std::atomic<std::int64_t> downloadStart_{0};
  std::atomic<std::int64_t> downloaded_{0};
  std::atomic<std::int64_t> askedFrom_{0};   // the offset the current main request asked for
  std::atomic<std::int64_t> skipBytes_{0};   // an answer that starts before what was asked
  std::atomic<std::int64_t> deliveryOffset_{0};
  std::atomic<std::int64_t> lastReceiveMs_{0};
  std::atomic<bool> receiveTimerArmed_{false};
  std::atomic<int> lastProgress_{-1};
  std::atomic<int> resumesWithoutProgress_{0};
  std::atomic<int> audioIndex_{-1}, videoIndex_{-1};

  // The tail (a trailing movie box): tail session's I/O thread only.
  std::vector<std::uint8_t> tailBuffer_;
  std::int64_t tailSkip_ = 0;

  TrackInfo audioTrack_, videoTrack_;
  std::int32_t durationMs_ = 0;

  std::mutex threadMutex_;  // loader_ between onReady (I/O thread) and stop / restart
  std::jthread loader_;
};

}  // namespace media
