#include "audio/engine/local_downloader.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "net/request_head.h"
#include "vexil/log.h"
#include "vexil/thread_name.h"

namespace audio {
namespace {

// The length is a 32-bit count in the loader's protocol with the engine, and the whole song lives in
// memory: an answer announcing more is refused instead of reserved.
constexpr std::int64_t kMaxContentLength = 0x7FFFFFFF;
// A resume whose connection neither comes up nor fails within this time is abandoned and counted.
constexpr std::int64_t kResumeConnectLimitMs = 6000;
// The first resume after progress goes at once; later ones in a row wait this long, doubling.
constexpr std::int64_t kFirstResumePauseMs = 250;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One block for every song of the process: grows to the largest song, never shrinks. All fields are
// guarded by `lock`.
struct SharedBuffer {
  std::mutex lock;
  std::shared_ptr<std::uint8_t[]> block;  // also lent to the song's stream, which reads it in place
  std::size_t capacity = 0;
  std::int64_t received = 0;
  std::int64_t sent = 0;
};
SharedBuffer& buffer() {
  static SharedBuffer b;
  return b;
}

// A block for a whole song. Large blocks ask for huge pages: a song's first pass over fresh memory
// then costs a few hundred page faults instead of hundreds of thousands. Null when memory is short.
std::shared_ptr<std::uint8_t[]> allocateBlock(std::size_t size) {
  constexpr std::size_t kHugePage = 2u << 20;
  if (size < kHugePage) return std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) return nullptr;
  ::madvise(p, rounded, MADV_HUGEPAGE);
  return std::shared_ptr<std::uint8_t[]>(static_cast<std::uint8_t*>(p),
                                         [](std::uint8_t* q) { std::free(q); });
}

std::atomic<int> gSessionCounter{0};
std::atomic<int> gLoaderCounter{0};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool splitStreamAddress(const std::string& url, StreamAddress* out) {
  const std::string scheme = "http://";
  if (url.size() <= scheme.size()) return false;
  if (lower(url.substr(0, scheme.size())) != scheme) return false;
  std::string rest = url.substr(scheme.size());
  size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  out->path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (!out->path.empty() && out->path[0] == '?') out->path = "/" + out->path;
  out->port = "80";
  if (!authority.empty() && authority[0] == '[') {  // IPv6 literal
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    out->host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') out->port = authority.substr(close + 2);
  } else {
    size_t colon = authority.rfind(':');
    out->host = authority.substr(0, colon);
    if (colon != std::string::npos) out->port = authority.substr(colon + 1);
  }
  if (out->host.empty() || out->port.empty()) return false;
  return std::all_of(out->port.begin(), out->port.end(), [](unsigned char c) { return std::isdigit(c); });
}

LocalDownloader::LocalDownloader(DownloaderEvent& owner) : owner_(owner), sessionId_(++gSessionCounter) {
  session_ = std::make_unique<HTTPSession>(sessionId_, true, this);
}

LocalDownloader::~LocalDownloader() {
  stop();
  session_.reset();
}

std::int64_t LocalDownloader::receivedCount() {
  std::lock_guard l(buffer().lock);
  return buffer().received;
}
std::int64_t LocalDownloader::sentCount() {
  std::lock_guard l(buffer().lock);
  return buffer().sent;
}
std::shared_ptr<const std::uint8_t[]> LocalDownloader::sharedBlock() {
  std::lock_guard l(buffer().lock);
  return buffer().block;
}
std::size_t LocalDownloader::bufferCapacity() {
  std::lock_guard l(buffer().lock);
  return buffer().capacity;
}

// Flags are atomics read by waiters inside their predicates; taking the lock between the change and
// the wake-up means a waiter is either before its check (and sees the change) or already asleep.
void LocalDownloader::notifyChanged() {
  {
    std::lock_guard l(buffer().lock);
    ++changes_;
  }
  changed_.notify_all();
}

void LocalDownloader::resetSentCount() {
  {
    std::lock_guard l(buffer().lock);
    buffer().sent = 0;
    ++changes_;
  }
  changed_.notify_all();
}

void LocalDownloader::setConsumerReady(bool ready) {
  consumerReady_ = ready;
  notifyChanged();
}

void LocalDownloader::setResumeEnabled(bool enabled) {
  resumeEnabled_ = enabled;
  notifyChanged();
}

int LocalDownloader::initialize(const std::string& url) {
  stop();
  StreamAddress a;
  if (!splitStreamAddress(url, &a)) {
    vexil::log("LocalDownloader::initialize connection failure");
    return kConnectFailure;
  }
  host_ = a.host;
  port_ = a.port;
  path_ = a.path;
  {
    std::lock_guard l(buffer().lock);
    buffer().received = 0;
    buffer().sent = 0;
  }
  active_ = true;
  connecting_ = true;
  resumeEnabled_ = true;
  contentLength_ = 0;
  complete_ = false;
  reconnecting_ = false;
  connected_ = false;
  consumerReady_ = false;
  receiveTimerArmed_ = false;
  failed_ = false;
  overrunLogged_ = false;
  skipBytes_ = 0;
  resumesWithoutProgress_ = 0;
  lastProgressPercent_ = -1;
  if (session_->connect(host_, port_, false, true) != 0) {
    vexil::log("LocalDownloader::initialize connection failure");
    connecting_ = false;
    return kConnectFailure;
  }
  return 0;
}

int LocalDownloader::hasContent() {
  waitingForLength_ = true;
  // "More than 4 whole seconds": the wait ends when the fifth second is over.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  std::int64_t len = 0;
  {
    std::unique_lock l(buffer().lock);
    changed_.wait_until(l, deadline, [&] { return !active_ || contentLength_ != 0; });
    len = contentLength_;
  }
  waitingForLength_ = false;
  if (active_ && len > 0) {
    vexil::log("LocalDownloader::hasContent contentLenght_=%d", static_cast<int>(len));
    return 1;
  }
  if (active_ && len < 0)
    vexil::log("LocalDownloader::hasContent response error");
  else if (active_)
    vexil::log("LocalDownloader::hasContent connection timeout");
  stop();
  vexil::log("LocalDownloader::hasContent FALSE");
  return 0;
}

std::int64_t LocalDownloader::contentLength() {
  // Known is known: a song that arrived whole before its stream was made still has its length.
  if (contentLength_ > 0) return contentLength_;
  std::unique_lock l(buffer().lock);
  changed_.wait(
      l, [&] { return contentLength_ != 0 || !(active_ && (connecting_ || reconnecting_ || connected_)); });
  const std::int64_t len = contentLength_;
  return len > 0 ? len : 0;
}

std::uint32_t LocalDownloader::read(void* destination, std::uint32_t size) {
  std::lock_guard hand(pushMutex_);
  auto& b = buffer();
  std::unique_lock l(b.lock);
  changed_.wait(l, [&] { return !active_ || b.received > b.sent || complete_ || failed_; });
  if (!active_ || b.received <= b.sent) return 0;
  const std::int64_t n = std::min<std::int64_t>(size, b.received - b.sent);
  std::memcpy(destination, b.block.get() + b.sent, static_cast<size_t>(n));
  b.sent += n;
  ++changes_;
  return static_cast<std::uint32_t>(n);
}

void LocalDownloader::stop() {
  interrupt_ = true;
  notifyChanged();
  std::thread loader;
  {
    std::lock_guard l(threadMutex_);
    loader = std::move(loader_);
  }
  if (loader.joinable()) loader.join();
  interrupt_ = false;
  session_->close();
  active_ = false;
  connecting_ = false;
  reconnecting_ = false;
  connected_ = false;
  notifyChanged();
}

void LocalDownloader::giveUp(const char* why) {
  if (failed_.exchange(true)) return;
  vexil::log("LocalDownloader::giveUp %s, bufferDataLength_=%d, contentLenght_=%d", why,
             static_cast<int>(receivedCount()), static_cast<int>(contentLength_.load()));
  session_->close();
  notifyChanged();
}

void LocalDownloader::sendRequest() {
  const std::int64_t offset = receivedCount();
  std::string head = net::RequestHead::streamLoader(path_, host_, port_, offset).text();
  session_->send(head.data(), head.size());
}

void LocalDownloader::onConnected(int id) {
  vexil::log("LocalDownloader::onConnected id=[%d], bufferDataLength_=%d, bufferSentLength_=%d", id,
             static_cast<int>(receivedCount()), static_cast<int>(sentCount()));
  connected_ = true;
  connecting_ = false;
  reconnecting_ = false;
  // A server that accepts the resumed request and never answers counts as a stall from here.
  if (contentLength_ > 0) {
    lastReceiveMs_ = nowMs();
    receiveTimerArmed_ = true;
  }
  notifyChanged();
  sendRequest();
}

bool LocalDownloader::resumedAnswerFits(int id, const std::string& code, std::int64_t length) {
  const std::int64_t total = contentLength_;
  const std::int64_t received = receivedCount();
  const char* problem = nullptr;
  if (code == "206") {
    ContentRange range;
    if (length <= 0)
      problem = "an empty partial answer";
    else if (!parseContentRange(headerValue(session_->headerText(), "content-range"), &range) ||
             range.first != received)
      problem = "a partial answer that does not start where asked";
    else if (range.total >= 0 && range.total != total)
      problem = "a partial answer of another length";
  } else if (length != total) {
    // The whole song again (a server that ignores the Range line) must be the same song.
    problem = "a whole answer of another length";
  } else {
    skipBytes_ = received;  // the bytes we hold are skipped so nothing is repeated
  }
  if (!problem) return true;
  vexil::log("LocalDownloader::onHeaderReceived id=[%d], resume refused: %s", id, problem);
  return false;
}

void LocalDownloader::onHeaderReceived(int id) {
  const std::string code = session_->responseCode();
  const std::int64_t len = session_->contentLength_;
  const bool success = !code.empty() && code[0] == '2';
  if (contentLength_ > 0) {
    // A resumed transfer: the first length stays the song's length.
    if (!success) {
      vexil::log("LocalDownloader::onHeaderReceived id=[%d], ResponseCode=%s", id, code.c_str());
      // A server error may pass and is retried within the resume bound; any other refusal is final.
      if (code[0] == '5')
        session_->close();
      else
        giveUp("resume refused");
      return;
    }
    vexil::log("LocalDownloader::onHeaderReceived id=[%d], contentLenght_=%d, now=%d", id,
               static_cast<int>(contentLength_.load()), static_cast<int>(len));
    if (!resumedAnswerFits(id, code, len)) giveUp("resume cannot continue");
    return;
  }
  if (success && len > 0 && len <= kMaxContentLength) {
    bool allocated = true;
    {
      auto& b = buffer();
      std::lock_guard l(b.lock);
      // The block is reused unless it is too small, or an earlier song's stream still reads it.
      if (static_cast<std::size_t>(len) > b.capacity || b.block.use_count() > 1) {
        const std::size_t size =
            std::max(static_cast<std::size_t>(len), b.block.use_count() > 1 ? 0 : b.capacity);
        b.block.reset();
        b.capacity = 0;
        b.block = allocateBlock(size);
        if (b.block)
          b.capacity = size;
        else
          allocated = false;
      }
    }
    if (allocated) {
      contentLength_ = len;
      {
        std::lock_guard l(threadMutex_);
        if (!loader_.joinable() && !interrupt_) {
          const int number = ++gLoaderCounter;
          loader_ = std::thread([this, number] {
            vexil::setThreadName("zm-loader");
            loadStreamData(number);
          });
        }
      }
      vexil::log("LocalDownloader::onHeaderReceived id=[%d], contentLenght_=%d", id, static_cast<int>(len));
      notifyChanged();
      return;
    }
    vexil::log("LocalDownloader::onHeaderReceived id=[%d], no memory for contentLenght_=%lld", id,
               static_cast<long long>(len));
  } else if (success) {
    // Without a usable length the song cannot be held: refused like an error answer, at once.
    vexil::log("LocalDownloader::onHeaderReceived id=[%d], unusable length %lld", id,
               static_cast<long long>(len));
  }
  contentLength_ = -1;
  vexil::log("LocalDownloader::onHeaderReceived id=[%d], ResponseCode=%s", id, code.c_str());
  notifyChanged();
}

void LocalDownloader::onReceived(int, const std::uint8_t* data, std::size_t length) {
  const std::int64_t total = contentLength_;
  if (total <= 0 || failed_) return;  // the body of a failed answer
  std::int64_t received = 0, take = 0, dropped = 0;
  {
    auto& b = buffer();
    std::lock_guard l(b.lock);
    const std::int64_t skip = std::min<std::int64_t>(skipBytes_, static_cast<std::int64_t>(length));
    if (skip > 0) {
      skipBytes_ -= skip;
      data += skip;
      length -= static_cast<size_t>(skip);
    }
    // The block holds exactly the first answer's length; anything beyond it is dropped.
    const std::int64_t room =
        std::min<std::int64_t>(total, static_cast<std::int64_t>(b.capacity)) - b.received;
    take = std::clamp<std::int64_t>(static_cast<std::int64_t>(length), 0, std::max<std::int64_t>(room, 0));
    dropped = static_cast<std::int64_t>(length) - take;
    if (take > 0) std::memcpy(b.block.get() + b.received, data, static_cast<size_t>(take));
    b.received += take;
    received = b.received;
    if (received == total) complete_ = true;
    ++changes_;
  }
  changed_.notify_all();
  if (take > 0) resumesWithoutProgress_ = 0;
  if (dropped > 0 && !overrunLogged_.exchange(true)) {
    // A server that sends more than it announced is not read further: one line, one close.
    vexil::log("LocalDownloader::onReceived dropped %d bytes beyond contentLenght_=%d",
               static_cast<int>(dropped), static_cast<int>(total));
    session_->close();
  }
  const int progress = static_cast<int>(received * 100000 / total);
  const int percent = progress / 1000;
  if (percent == 0 || percent == 100)
    vexil::log("LocalDownloader::onReceived recv=%d, bufferDataLength_=%d, percent=%d",
               static_cast<int>(length), static_cast<int>(received), percent);
  // The owner hears of each whole percent once: a window message per 64 KiB block costs more than the
  // progress bar can show.
  if (lastProgressPercent_.exchange(percent) != percent) owner_.onProgress(progress);
  lastReceiveMs_ = nowMs();
  receiveTimerArmed_ = true;
}

void LocalDownloader::onSent(int id, std::size_t bytes) {
  vexil::log("LocalDownloader::onSent id=[%d], bytes_transferred=%d", id, static_cast<int>(bytes));
}

void LocalDownloader::onDisconnected(int) {
  connected_ = false;
  reconnecting_ = false;
  receiveTimerArmed_ = false;
  vexil::log("LocalDownloader::onDisconnected");
  if (connecting_) {
    owner_.onLoadFailed();
    connecting_ = false;
  }
  notifyChanged();
}

void LocalDownloader::onIoError(int, int, const std::string& message) {
  vexil::log("LocalDownloader::onIoError message=[%s]", message.c_str());
}

void LocalDownloader::loadStreamData(int number) {
  vexil::log("Loader::loadStreamData Loader(%d) loadStreamData started ############################", number);
  auto& b = buffer();
  std::int64_t nextResumeMs = 0;
  bool ownerTold = false;
  while (!interrupt_) {
    std::uint64_t seen = 0;
    {
      std::lock_guard l(b.lock);
      seen = changes_;
    }
    const std::int64_t now = nowMs();
    // 1. A connection that delivers nothing for more than 5 whole seconds is given up and resumed.
    if (connected_ && receiveTimerArmed_ && (now - lastReceiveMs_) / 1000 > 5) {
      vexil::log("Loader::loadStreamData Loader(%d) timeout", number);
      connected_ = false;
      receiveTimerArmed_ = false;
      session_->close();
    }
    // A resume whose connect neither succeeds nor fails is abandoned (and counted).
    if (reconnecting_ && now - resumeStartedMs_ > kResumeConnectLimitMs) {
      session_->close();
      reconnecting_ = false;
    }
    // 2. Resume with a Range request, a bounded number of times in a row without progress; the first
    //    resume after progress goes at once, later ones wait a pause that doubles.
    if (!connected_ && !complete_ && !reconnecting_ && resumeEnabled_ && !failed_ &&
        receivedCount() < contentLength_) {
      const int tries = resumesWithoutProgress_;
      if (tries >= kMaxResumesWithoutProgress) {
        giveUp("no progress after repeated resumes");
      } else if (tries == 0 || now >= nextResumeMs) {
        resumesWithoutProgress_ = tries + 1;
        nextResumeMs = now + std::min<std::int64_t>(kFirstResumePauseMs << tries, kMaxResumePause.count());
        reconnecting_ = true;
        resumeStartedMs_ = now;
        const int r = session_->connect(host_, port_, false, true);
        if (r != 0) {
          vexil::log("Loader::loadStreamData Loader(%d) reconnection failure (%d)", number, r);
          reconnecting_ = false;
        } else {
          vexil::log("Loader::loadStreamData Loader(%d) reconnection", number);
        }
        continue;
      }
    }
    // 3. Push what arrived to the owner, without the buffer lock: receiving goes on meanwhile.
    if (consumerReady_) {
      std::int64_t from = 0, to = 0;
      {
        std::lock_guard l(b.lock);
        from = b.sent;
        to = b.received;
      }
      if (from < to) {
        int taken = 0;
        {
          std::lock_guard hand(pushMutex_);
          taken = owner_.writeAudioData(b.block.get() + from, static_cast<size_t>(to - from));
          if (taken > 0) {
            std::lock_guard l(b.lock);
            b.sent += taken;  // an error never moves the count backwards
          }
        }
        if (taken > 0) continue;
      } else if (complete_) {
        break;
      } else if (failed_ && !ownerTold) {
        // Everything that arrived is with the owner: it ends the song with what it has.
        ownerTold = true;
        owner_.onLoadFailed();
        break;
      }
    }
    // 4. Sleep until something changes or the next timed step is due.
    std::int64_t wakeMs = now + 60000;
    if (connected_ && receiveTimerArmed_) wakeMs = std::min<std::int64_t>(wakeMs, lastReceiveMs_ + 6000);
    if (reconnecting_) wakeMs = std::min<std::int64_t>(wakeMs, resumeStartedMs_ + kResumeConnectLimitMs + 1);
    if (!connected_ && !reconnecting_ && !complete_ && !failed_ && resumeEnabled_)
      wakeMs = std::min<std::int64_t>(wakeMs, nextResumeMs);
    std::unique_lock l(b.lock);
    changed_.wait_for(l, std::chrono::milliseconds(std::max<std::int64_t>(wakeMs - now, 1)),
                      [&] { return interrupt_ || changes_ != seen; });
  }
  vexil::log("Loader::loadStreamData Loader(%d) loadStreamData ended ############################", number);
}

}  // namespace audio
