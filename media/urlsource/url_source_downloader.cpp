#include "media/urlsource/url_source_downloader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media/containers/mp4_container.h"
#include "media/mp4/mp4_movie.h"
#include "net/request_head.h"
#include "net/response_head.h"
#include "net/response_limits.h"
#include "net/url.h"
#include "platform/paths.h"
#include "vexil/log.h"
#include "vexil/thread_name.h"

namespace media {
namespace {

// A fresh start waits this long for a playable head.
constexpr auto kHeadWait = std::chrono::milliseconds(5000);
// What the loader reads from the cache per push.
constexpr std::size_t kReadUnit = 16 * 1024;
// The first resume after progress goes at once; later ones in a row wait this long, doubling.
constexpr std::int64_t kFirstResumePauseMs = 250;
constexpr std::int64_t kMaxResumePauseMs = 2000;
// A resume whose connect neither succeeds nor fails within this time is abandoned and counted.
constexpr std::int64_t kResumeConnectLimitMs = 6000;

std::atomic<int> gLoaderCounter{0};

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t length, off_t at) {
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, data, length, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

std::string indexPath(const std::string& cachePath) { return cachePath + ".idx"; }

}  // namespace

UrlSourceDownloader::UrlSourceDownloader(UrlSourceEvent* owner, std::string cachePath)
    : cachePath_(std::move(cachePath)), owner_(owner) {
  if (cachePath_.empty()) cachePath_ = platform::Paths::current().videoCacheFile;
  main_ = std::make_unique<HTTPSession>(kMainSession, false, this);
  tail_ = std::make_unique<HTTPSession>(kTailSession, false, this);
}

UrlSourceDownloader::~UrlSourceDownloader() {
  stop();
  // The sessions go before the container and the file their events touch.
  main_.reset();
  tail_.reset();
  closeCache();
}

void UrlSourceDownloader::setOwner(UrlSourceEvent* owner) {
  std::lock_guard lock(ownerMutex_);
  owner_ = owner;
}

void UrlSourceDownloader::setDeliveryPaused(bool paused) {
  deliveryPaused_ = paused;
  notifyChanged();
}

void UrlSourceDownloader::roomAvailable() {
  room_ = true;
  notifyChanged();
}

// Flags are atomics read by waiters inside their predicates; taking the lock between the change
// and the wake-up means a waiter is either before its check (and sees it) or already asleep.
void UrlSourceDownloader::notifyChanged() {
  { std::lock_guard lock(stateMutex_); }
  changed_.notify_all();
}

bool UrlSourceDownloader::openCache(bool truncate) {
  std::lock_guard lock(fileMutex_);
  if (cacheFd_ >= 0) ::close(cacheFd_);
  cacheFd_ = -1;
  // The cache folder (and the cache home above it) may not exist yet on a fresh account.
  const std::size_t slash = cachePath_.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::error_code ec;
    const std::filesystem::path folder = cachePath_.substr(0, slash);
    if (std::filesystem::create_directories(folder, ec))
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  const int fd = ::open(cachePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    vexil::log("UrlSourceDownloader::openCache cannot open [%s] errno=%d", cachePath_.c_str(), errno);
    return false;
  }
  // One player writes the cache at a time; another process's video is never written over.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    vexil::log("UrlSourceDownloader::openCache [%s] is in use", cachePath_.c_str());
    ::close(fd);
    return false;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  cacheFd_ = fd;
  return true;
}

void UrlSourceDownloader::closeCache() {
  std::lock_guard lock(fileMutex_);
  if (cacheFd_ >= 0) ::close(cacheFd_);
  cacheFd_ = -1;
}

void UrlSourceDownloader::removeIndex() { ::unlink(indexPath(cachePath_).c_str()); }

void UrlSourceDownloader::noteWholeCache() {
  // Only a cache that holds the stream from byte 0 and whose head played is named in the index.
  if (fromCache_ || downloadStart_ != 0 || !complete_ || phase_ != 2) return;
  if (indexWritten_.exchange(true)) return;
  writeIndex();
}

void UrlSourceDownloader::writeIndex() {
  // Written beside the cache and renamed into place: a reader sees the old index or the whole new one.
  const std::string path = indexPath(cachePath_), temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << url_ << "\n" << streamSize_.load() << "\n";
    if (!out.flush()) return;
  }
  {
    std::lock_guard lock(fileMutex_);
    if (cacheFd_ >= 0) ::fdatasync(cacheFd_);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

bool UrlSourceDownloader::cacheHolds(const std::string& cachePath, const std::string& url) {
  std::ifstream in(indexPath(cachePath));
  std::string named;
  long long size = -1;
  if (!std::getline(in, named) || !(in >> size) || named != url || size <= 0) return false;
  struct stat st {};
  return ::stat(cachePath.c_str(), &st) == 0 && st.st_size == size;
}

int UrlSourceDownloader::initialize(const std::string& url, bool restarting, double seekSeconds) {
  vexil::log("UrlSourceDownloader::initialize bDontCreateFile(%d) nSeekPos(%d)", restarting ? 1 : 0,
             static_cast<int>(seekSeconds));
  if (restarting && container_ && phase_ == 2) return restart(seekSeconds);
  return freshStart(url);
}

int UrlSourceDownloader::freshStart(const std::string& url) {
  stop();
  const auto parsed = net::parseUrl(url);
  // Streams come over plain HTTP; an https address is refused (the stream information asks for http).
  if (!parsed || parsed->tls || parsed->pathAndQuery.find_first_of("\r\n ") != std::string::npos) {
    vexil::log("UrlSourceDownloader::initialize not an http address");
    return kNoContainer;
  }
  host_ = parsed->host;
  port_ = parsed->port;
  path_ = parsed->pathAndQuery;
  url_ = url;
  container_.reset();
  auto container = std::make_unique<MP4Container>();
  const int readUnit = 102400;
  container->setOption(kOptionPushReserve, &readUnit, 1);
  container->setEventSink(this);
  container_ = std::move(container);
  connected_ = reconnecting_ = false;
  headFailed_ = failed_ = complete_ = finished_ = fromCache_ = indexWritten_ = false;
  deliveryPaused_ = false;
  contentLength_ = 0;
  streamSize_ = 0;
  downloadStart_ = downloaded_ = askedFrom_ = skipBytes_ = deliveryOffset_ = 0;
  lastProgress_ = -1;
  resumesWithoutProgress_ = 0;
  audioIndex_ = videoIndex_ = -1;
  durationMs_ = 0;
  phase_ = 0;
  tailBuffer_.clear();

  if (cacheHolds(cachePath_, url) && startFromCache()) return kOk;
  if (cancelled_) {
    container_.reset();
    return kNotReady;
  }

  removeIndex();
  if (!openCache(true)) {
    container_.reset();
    return kConnectFailed;
  }
  connecting_ = true;
  resumeEnabled_ = true;
  if (main_->connect(host_, port_, false, true) != 0) {
    vexil::log("UrlSourceDownloader::initialize connection failure");
    container_.reset();
    closeCache();
    connecting_ = false;
    return kConnectFailed;
  }
  std::unique_lock lock(stateMutex_);
  const bool ready = changed_.wait_for(lock, kHeadWait, [&] {
    return phase_ == 2 || headFailed_ || cancelled_ || (!connecting_ && !connected_ && phase_ == 0);
  });
  lock.unlock();
  if (ready && phase_ == 2 && !cancelled_) return kOk;
  if (cancelled_) vexil::log("UrlSourceDownloader::initialize cancelled");
  else vexil::log("UrlSourceDownloader::initialize no playable head (phase %d)", phase_.load());
  resumeEnabled_ = false;
  main_->close();
  tail_->close();
  joinLoader();
  container_.reset();
  closeCache();
  connecting_ = false;
  return kNotReady;
}

// A whole cached copy of the same address: the head is read back from the file.
bool UrlSourceDownloader::startFromCache() {
  if (!openCache(false)) return false;
  struct stat st {};
  {
    std::lock_guard lock(fileMutex_);
    if (::fstat(cacheFd_, &st) != 0) return false;
  }
  const std::int64_t size = st.st_size;
  streamSize_ = size;
  contentLength_ = size;
  downloaded_ = size;
  complete_ = true;
  fromCache_ = true;
  resumeEnabled_ = false;
  container_->setStreamSize(size);
  std::vector<std::uint8_t> block(kReadUnit);
  std::int64_t at = 0;
  int rc = MP4Container::kPushMore;
  while (rc == MP4Container::kPushMore && at < size && phase_ == 0) {
    ssize_t n;
    {
      std::lock_guard lock(fileMutex_);
      n = ::pread(cacheFd_, block.data(), block.size(), at);
    }
    if (n <= 0) break;
    at += n;
    rc = container_->push(MP4Container::kPhaseHeader, block.data(), static_cast<int>(n));
  }
  if (phase_ == 1) {
    // The movie box trails the media data: read it from the cache.
    const std::int64_t from = container_->mediaDataEnd();
    if (from <= 0 || from >= size || size - from > static_cast<std::int64_t>(mp4::kMaxMoovSize)) {
      phase_ = 0;
    } else {
      std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
      ssize_t n;
      {
        std::lock_guard lock(fileMutex_);
        n = ::pread(cacheFd_, tail.data(), tail.size(), from);
      }
      if (n == static_cast<ssize_t>(tail.size()))
        container_->push(MP4Container::kPhaseTail, tail.data(), static_cast<int>(tail.size()));
    }
  }
  if (phase_ == 2) {
    vexil::log("UrlSourceDownloader::initialize from the cache, %lld bytes", static_cast<long long>(size));
    withOwner([](UrlSourceEvent& o) { o.onProgress(100); });
    return true;
  }
  // Not playable after all: start over from the network.
  vexil::log("UrlSourceDownloader::initialize the cache does not play; downloading again");
  joinLoader();
  closeCache();
  removeIndex();
  auto container = std::make_unique<MP4Container>();
  const int readUnit = 102400;
  container->setOption(kOptionPushReserve, &readUnit, 1);
  container->setEventSink(this);
  container_ = std::move(container);
  phase_ = 0;
  complete_ = fromCache_ = false;
  streamSize_ = contentLength_ = downloaded_ = 0;
  audioIndex_ = videoIndex_ = -1;
  return false;
}

int UrlSourceDownloader::restart(double seekSeconds) {
  joinLoader();
  const std::int64_t target = container_->offsetForTime(static_cast<float>(seekSeconds));
  const std::int64_t cachedFrom = downloadStart_, cachedTo = downloadStart_ + downloaded_;
  if (target < cachedFrom || target >= cachedTo) {
    // Outside the cache: a new download from the sync point's offset into an emptied cache.
    deliveryPaused_ = true;
    resumeEnabled_ = false;
    main_->close();
    tail_->close();
    removeIndex();
    connected_ = reconnecting_ = complete_ = finished_ = failed_ = false;
    contentLength_ = 0;
    skipBytes_ = 0;
    resumesWithoutProgress_ = 0;
    if (!openCache(true)) return kConnectFailed;
    {
      std::lock_guard lock(fileMutex_);
      ++generation_;
    }
    downloadStart_ = target;
    deliveryOffset_ = target;
    downloaded_ = 0;
    lastProgress_ = -1;
    fromCache_ = false;
    deliveryPaused_ = false;
    connecting_ = true;
    resumeEnabled_ = true;
    vexil::log("UrlSourceDownloader::initialize restart at offset %lld outside the cache",
               static_cast<long long>(target));
    if (main_->connect(host_, port_, false, true) != 0) {
      connecting_ = false;
      vexil::log("UrlSourceDownloader::initialize connection failure");
    }
  } else {
    vexil::log("UrlSourceDownloader::initialize restart at offset %lld inside the cache",
               static_cast<long long>(target));
    deliveryOffset_ = target;
    finished_ = false;
    deliveryPaused_ = false;
    resumeEnabled_ = !complete_;
  }
  startLoader();
  return kOk;
}

void UrlSourceDownloader::stop() {
  resumeEnabled_ = false;
  main_->close();
  tail_->close();
  joinLoader();
  connecting_ = reconnecting_ = connected_ = false;
  notifyChanged();
}

void UrlSourceDownloader::cancel() {
  cancelled_ = true;
  notifyChanged();
}

void UrlSourceDownloader::startLoader() {
  std::lock_guard lock(threadMutex_);
  if (loader_.joinable()) return;
  room_ = false;
  const int number = ++gLoaderCounter;
  loader_ = std::jthread([this, number](std::stop_token stop) {
    vexil::setThreadName("zm-vloader");
    loadStreamData(number, stop);
  });
}

void UrlSourceDownloader::joinLoader() {
  std::jthread loader;
  {
    std::lock_guard lock(threadMutex_);
    loader = std::move(loader_);
  }
  if (!loader.joinable()) return;
  loader.request_stop();
  notifyChanged();
  if (loader.get_id() != std::this_thread::get_id()) loader.join();
  else loader.detach();
}

void UrlSourceDownloader::sendRequest(int id) {
  std::optional<std::int64_t> range;
  std::string head;
  if (id == kTailSession) {
    head = net::RequestHead::videoSource(path_, host_, port_, container_ ? container_->mediaDataEnd() : 0, true).text();
  } else {
    // The head phase asks from where the cache stops once it holds anything; delivery always
    // names its offset.
    const std::int64_t from = downloadStart_ + downloaded_;
    if (phase_ == 2 || downloaded_ > 0) range = from;
    askedFrom_ = from;
    head = net::RequestHead::videoSource(path_, host_, port_, range).text();
  }
  (id == kTailSession ? tail_ : main_)->send(head.data(), head.size());
}

void UrlSourceDownloader::onConnected(int id) {
  if (id == kTailSession) {
    sendRequest(id);
    return;
  }
  connected_ = true;
  connecting_ = false;
  reconnecting_ = false;
  // A server that accepts the request and never answers counts as a stall from here.
  lastReceiveMs_ = nowMs();
  receiveTimerArmed_ = true;
  notifyChanged();
  sendRequest(id);
}

void UrlSourceDownloader::headFailed(const char* why) {
  vexil::log("UrlSourceDownloader::initialize %s", why);
  headFailed_ = true;
  notifyChanged();
}

void UrlSourceDownloader::refuse(const char* why) {
  // Before the tracks are known initialize is waiting; afterwards the stream ends with what it has.
  if (phase_ < 2)
    headFailed(why);
  else
    giveUp(why);
}

void UrlSourceDownloader::giveUp(const char* why) {
  if (failed_.exchange(true)) return;
  vexil::log("UrlSourceDownloader::giveUp %s, downloaded=%lld", why, static_cast<long long>(downloaded_.load()));
  resumeEnabled_ = false;
  main_->close();
  notifyChanged();
}

void UrlSourceDownloader::onHeaderReceived(int id) {
  HTTPSession& s = id == kTailSession ? *tail_ : *main_;
  const std::string code = s.responseCode();
  const std::int64_t length = s.contentLength_;
  const bool success = !code.empty() && code[0] == '2';
  if (id == kTailSession) {
    // The trailing movie box: a partial answer from the end of the media data (or the whole file,
    // whose first bytes up to there are skipped).
    const std::int64_t from = container_ ? container_->mediaDataEnd() : 0;
    const std::int64_t size = streamSize_;
    net::ContentRange range;
    tailSkip_ = 0;
    if (!success) {
      vexil::log("UrlSourceDownloader::onHeaderReceived id=[%d], ResponseCode=%s", id, code.c_str());
      return headFailed("the movie box could not be fetched");
    }
    if (code == "206") {
      if (!net::parseContentRange(net::headerValue(s.headerText(), "content-range"), &range) ||
          range.first != from || (range.total >= 0 && range.total != size))
        return headFailed("the movie box answer is not the range asked for");
    } else {
      tailSkip_ = from;
    }
    if (size <= from || size - from > static_cast<std::int64_t>(mp4::kMaxMoovSize))
      return headFailed("the movie box is too large");
    tailBuffer_.clear();
    tailBuffer_.reserve(static_cast<std::size_t>(size - from));
    return;
  }
  if (!success) {
    vexil::log("UrlSourceDownloader::onHeaderReceived id=[%d], ResponseCode=%s", id, code.c_str());
    if (contentLength_ == 0) {
      contentLength_ = -1;
      return refuse("the stream was refused");
    }
    // A server error on a resume may pass; anything else ends the download.
    if (code[0] == '5')
      main_->close();
    else
      giveUp("resume refused");
    return;
  }
  const std::int64_t asked = askedFrom_;
  if (code == "206") {
    net::ContentRange range;
    if (!net::parseContentRange(net::headerValue(s.headerText(), "content-range"), &range) || range.first != asked ||
        (streamSize_ > 0 && range.total >= 0 && range.total != streamSize_)) {
      return refuse("a partial answer that does not start where asked");
    }
    if (streamSize_ == 0 && range.total > 0) streamSize_ = range.total;
  } else {
    // A whole answer: the bytes before the asked offset are skipped.
    if (streamSize_ > 0 && length != streamSize_) {
      return refuse("a whole answer of another length");
    }
    skipBytes_ = asked;
    if (streamSize_ == 0) streamSize_ = length;
  }
  if (length <= 0 || length > net::kContentCeiling) {
    return refuse("an answer without a usable length");
  }
  if (contentLength_ == 0) {
    contentLength_ = length;
    vexil::log("UrlSourceDownloader::onHeaderReceived id=[%d], httpContentLenght_=%d", id, static_cast<int>(length));
  } else {
    vexil::log("UrlSourceDownloader::onHeaderReceived id=[%d], httpContentLenght_=%d, now=%d", id,
               static_cast<int>(contentLength_.load()), static_cast<int>(length));
  }
}

void UrlSourceDownloader::onReceived(int id, const std::uint8_t* data, std::size_t length) {
  if (id == kTailSession)
    receiveTail(data, length);
  else
    receiveMain(data, length);
  lastReceiveMs_ = nowMs();
  receiveTimerArmed_ = true;
}

void UrlSourceDownloader::receiveMain(const std::uint8_t* data, std::size_t length) {
  if (contentLength_ <= 0 || failed_ || headFailed_) return;  // the body of a refused answer
  const std::int64_t skip = std::min<std::int64_t>(skipBytes_, static_cast<std::int64_t>(length));
  if (skip > 0) {
    skipBytes_ -= skip;
    data += skip;
    length -= static_cast<std::size_t>(skip);
  }
  const int generation = generation_;
  const std::int64_t size = streamSize_;
  const std::int64_t start = downloadStart_;
  std::int64_t have = downloaded_;
  // Never beyond the stream's end: a server sending more is cut off.
  const std::int64_t room = std::max<std::int64_t>(size - start - have, 0);
  const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(length)));
  if (take == 0 && length > 0) {
    vexil::log("UrlSourceDownloader::onReceived %zu bytes beyond the stream's end", length);
    main_->close();
    return;
  }
  {
    std::lock_guard lock(fileMutex_);
    // Bytes of a connection a restart replaced never reach the emptied cache.
    if (cacheFd_ < 0 || generation != generation_) return;
    if (!writeAll(cacheFd_, data, take, static_cast<off_t>(have))) {
      vexil::log("UrlSourceDownloader::onReceived cannot write the cache errno=%d", errno);
      giveUp("the cache cannot be written");
      return;
    }
    have += static_cast<std::int64_t>(take);
    downloaded_ = have;
  }
  resumesWithoutProgress_ = 0;
  if (phase_ == 0) {
    container_->setStreamSize(size);
    const int rc = container_->push(MP4Container::kPhaseHeader, data, static_cast<int>(take));
    if (rc == MP4Container::kPushRiff || rc == MP4Container::kPushNotMp4 || rc == MP4Container::kPushMalformed)
      headFailed("the stream is not a playable MP4");
  }
  if (start + have == size && !complete_.exchange(true)) {
    vexil::log("UrlSourceDownloader::onReceived complete, %lld bytes", static_cast<long long>(size));
    noteWholeCache();
  }
  notifyChanged();
  if (size > 0 && !deliveryPaused_) {
    const int percent = static_cast<int>((start + have) * 100 / size);
    withOwner([&](UrlSourceEvent& o) {
      if (lastProgress_.exchange(percent) != percent) o.onProgress(percent);
    });
  }
}

void UrlSourceDownloader::receiveTail(const std::uint8_t* data, std::size_t length) {
  if (phase_ != 1 || headFailed_ || !container_) return;
  const std::int64_t skip = std::min<std::int64_t>(tailSkip_, static_cast<std::int64_t>(length));
  tailSkip_ -= skip;
  data += skip;
  length -= static_cast<std::size_t>(skip);
  const std::int64_t want = streamSize_ - container_->mediaDataEnd();
  const std::size_t take =
      static_cast<std::size_t>(std::min<std::int64_t>(want - static_cast<std::int64_t>(tailBuffer_.size()), length));
  tailBuffer_.insert(tailBuffer_.end(), data, data + take);
  if (static_cast<std::int64_t>(tailBuffer_.size()) < want) return;
  const int rc = container_->push(MP4Container::kPhaseTail, tailBuffer_.data(), static_cast<int>(tailBuffer_.size()));
  if (phase_ != 2) {
    vexil::log("UrlSourceDownloader::onReceived the trailing movie box does not parse (%d)", rc);
    headFailed("the trailing movie box does not parse");
  }
  tail_->close();
}

void UrlSourceDownloader::onDisconnected(int id) {
  if (id == kTailSession) return;
  const bool wasUp = connected_;
  connected_ = false;
  reconnecting_ = false;
  receiveTimerArmed_ = false;
  if (!wasUp && connecting_) {
    // The connection never came up.
    connecting_ = false;
    vexil::log("UrlSourceDownloader::onDisconnected the connection never came up");
    withOwner([](UrlSourceEvent& o) { o.onLoadFailed(0); });
  }
  notifyChanged();
}

void UrlSourceDownloader::onSent(int, std::size_t) {}

void UrlSourceDownloader::onIoError(int, int error, const std::string& message) {
  vexil::log("UrlSourceDownloader::onIoError error=%d, message=[%s]", error, message.c_str());
}

void UrlSourceDownloader::onHeader() {
  phase_ = 1;
  deliveryOffset_ = container_->streamInfo().mediaDataOffset;
  // No tracks yet means the media data came first; a cached copy holds the box already.
  if (!fromCache_ && container_->movie().tracks.empty() && container_->mediaDataEnd() > 0 &&
      streamSize_ > container_->mediaDataEnd()) {
    // The movie box follows the media data: fetch it now on the second session.
    if (tail_->connect(host_, port_, false, true) != 0) headFailed("the movie box connection failed");
  }
}

void UrlSourceDownloader::onReady() {
  const StreamInfo& info = container_->streamInfo();
  deliveryOffset_ = info.mediaDataOffset;
  int audio = -1, video = -1;
  for (int i = 0; i < info.trackCount; ++i) {
    const TrackInfo* t = container_->trackInfo(i);
    if (!t) continue;
    if (t->type == TrackType::Audio && audio < 0) audio = i, audioTrack_ = *t;
    if (t->type == TrackType::Video && video < 0) video = i, videoTrack_ = *t;
  }
  durationMs_ = container_->mediaInfo().durationMs;
  audioIndex_ = audio;
  videoIndex_ = video;
  tailBuffer_.clear();
  tailBuffer_.shrink_to_fit();
  if (audio < 0 && video < 0) return headFailed("source has no track");
  phase_ = 2;
  noteWholeCache();
  startLoader();
  notifyChanged();
}

void UrlSourceDownloader::onFrame(int track, std::uint64_t time, const std::uint8_t* data, int length) {
  if (deliveryPaused_) return;
  withOwner([&](UrlSourceEvent& o) {
    if (track == audioIndex_)
      o.onAudioFrame(data, length, time);
    else if (track == videoIndex_)
      o.onVideoFrame(data, length, time);
  });
}

void UrlSourceDownloader::loadStreamData(int number, std::stop_token stop) {
  vexil::log("Loader::loadStreamData Loader(%d) loadStreamData started ############################", number);
  if (complete_) withOwner([](UrlSourceEvent& o) { o.onProgress(100); });
  finished_ = false;
  container_->releasePushBuffer();
  std::vector<std::uint8_t> block(kReadUnit);
  std::int64_t nextResumeMs = 0, resumeStartedMs = 0;
  bool ended = false;
  while (!stop.stop_requested()) {
    // What the steps below decide on, as it is before they look: a change made while they run
    // differs from it and ends the wait at once instead of waiting for the next timed step.
    std::int64_t have = 0;
    bool connectedNow = false, reconnectingNow = false, pausedNow = false, failedNow = false, completeNow = false;
    {
      std::lock_guard lock(stateMutex_);
      have = downloaded_;
      connectedNow = connected_;
      reconnectingNow = reconnecting_;
      pausedNow = deliveryPaused_;
      failedNow = failed_;
      completeNow = complete_;
    }
    const std::int64_t now = nowMs();
    // 1. A connection that delivers nothing for more than 5 whole seconds is closed and resumed.
    if (connected_ && receiveTimerArmed_ && (now - lastReceiveMs_) / 1000 > 5) {
      vexil::log("Loader::loadStreamData Loader(%d) timeout", number);
      connected_ = false;
      receiveTimerArmed_ = false;
      main_->close();
    }
    if (reconnecting_ && now - resumeStartedMs > kResumeConnectLimitMs) {
      main_->close();
      reconnecting_ = false;
    }
    // 2. Resume with a Range request, a bounded number of times in a row without progress.
    if (!connected_ && !connecting_ && !complete_ && !reconnecting_ && resumeEnabled_ && !failed_) {
      const int tries = resumesWithoutProgress_;
      if (tries >= kMaxResumesWithoutProgress) {
        giveUp("no progress after repeated resumes");
      } else if (tries == 0 || now >= nextResumeMs) {
        resumesWithoutProgress_ = tries + 1;
        nextResumeMs = now + std::min<std::int64_t>(kFirstResumePauseMs << tries, kMaxResumePauseMs);
        reconnecting_ = true;
        resumeStartedMs = now;
        const int r = main_->connect(host_, port_, false, true);
        if (r != 0) {
          vexil::log("Loader::loadStreamData Loader(%d) reconnection failure (%d)", number, r);
          reconnecting_ = false;
        } else {
          vexil::log("Loader::loadStreamData Loader(%d) reconnection", number);
        }
        continue;
      }
    }
    // 3. Deliver from the cache while the source has room.
    room_ = false;  // before the count: a pop in between sets it again and wakes the wait below
    bool room = true;
    if (!deliveryPaused_) withOwner([&](UrlSourceEvent& o) { room = o.waitingSamples() < kHoldBackSamples; });
    if (room) {
      const std::int64_t offset = deliveryOffset_, start = downloadStart_, end = downloadStart_ + downloaded_;
      if (offset < end) {
        ssize_t n;
        {
          std::lock_guard lock(fileMutex_);
          if (cacheFd_ < 0) break;
          const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(end - offset, kReadUnit));
          n = ::pread(cacheFd_, block.data(), want, static_cast<off_t>(offset - start));
        }
        if (n > 0) {
          deliveryOffset_ = offset + n;
          const int rc = container_->push(MP4Container::kPhaseMedia, block.data(), static_cast<int>(n));
          if (rc == MP4Container::kPushEnd) {
            finished_ = true;
            ended = true;
            break;
          }
          if (rc < MP4Container::kPushEnd) {
            vexil::log("Loader::loadStreamData Loader(%d) malformed media data (%d)", number, rc);
            ended = true;
            break;
          }
          continue;
        }
      } else if (complete_) {
        finished_ = true;
        ended = true;
        break;
      } else if (failed_) {
        // Everything that arrived was delivered; the stream ends with what it has.
        withOwner([](UrlSourceEvent& o) { o.onLoadFailed(1); });
        ended = true;
        break;
      }
    }
    // 4. Sleep until something changes or a timed step is due.
    std::int64_t wakeMs = now + 60000;
    if (connected_ && receiveTimerArmed_) wakeMs = std::min<std::int64_t>(wakeMs, lastReceiveMs_ + 6000);
    if (reconnecting_) wakeMs = std::min<std::int64_t>(wakeMs, resumeStartedMs + kResumeConnectLimitMs + 1);
    if (!connected_ && !connecting_ && !reconnecting_ && !complete_ && !failed_ && resumeEnabled_)
      wakeMs = std::min<std::int64_t>(wakeMs, nextResumeMs);
    std::unique_lock lock(stateMutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(std::max<std::int64_t>(wakeMs - now, 1)), [&] {
      return stop.stop_requested() || (room ? downloaded_ != have : room_.load()) || connected_ != connectedNow ||
             reconnecting_ != reconnectingNow || deliveryPaused_ != pausedNow || failed_ != failedNow ||
             complete_ != completeNow;
    });
  }
  if (ended && !stop.stop_requested())
    withOwner([](UrlSourceEvent& o) { o.onDeliveryEnded(); });
  vexil::log("Loader::loadStreamData Loader(%d) loadStreamData ended ############################", number);
}

}  // namespace media
