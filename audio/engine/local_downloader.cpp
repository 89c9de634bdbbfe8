#include "audio/engine/local_downloader.h"

#include <algorithm>
#include <cstring>

#include "net/request_head.h"
#include "vexil/log.h"

namespace audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(10);

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// One block for every song of the process: grows to the largest song, never shrinks.
struct SharedBuffer {
  std::mutex lock;
  std::unique_ptr<std::uint8_t[]> block;
  std::size_t capacity = 0;
  std::int64_t received = 0;
  std::int64_t sent = 0;
};
SharedBuffer& buffer() {
  static SharedBuffer b;
  return b;
}

std::atomic<int> gSessionCounter{0};
std::atomic<int> gLoaderCounter{0};

}  // namespace

bool splitStreamAddress(const std::string& url, StreamAddress* out) {
  const std::string scheme = "http://";
  if (url.size() <= scheme.size()) return false;
  std::string lower = url.substr(0, scheme.size());
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower != scheme) return false;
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
std::size_t LocalDownloader::bufferCapacity() {
  std::lock_guard l(buffer().lock);
  return buffer().capacity;
}

void LocalDownloader::resetSentCount() {
  std::lock_guard l(buffer().lock);
  buffer().sent = 0;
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
  skipBytes_ = 0;
  if (session_->connect(host_, port_, false, true) != 0) {
    vexil::log("LocalDownloader::initialize connection failure");
    connecting_ = false;
    return kConnectFailure;
  }
  return 0;
}

int LocalDownloader::hasContent() {
  waitingForLength_ = true;
  const auto start = Clock::now();
  bool ok = false;
  while (active_) {
    const std::int64_t len = contentLength_;
    if (len > 0) {
      vexil::log("LocalDownloader::hasContent contentLenght_=%d", static_cast<int>(len));
      ok = true;
      break;
    }
    if (len < 0) {
      vexil::log("LocalDownloader::hasContent response error");
      break;
    }
    if (std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() > 4) {
      vexil::log("LocalDownloader::hasContent connection timeout");
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  waitingForLength_ = false;
  if (ok) return 1;
  stop();
  vexil::log("LocalDownloader::hasContent FALSE");
  return 0;
}

std::int64_t LocalDownloader::contentLength() {
  // Known is known: a song that arrived whole before its stream was made still has its length.
  if (contentLength_ > 0) return contentLength_;
  while (active_ && (connecting_ || reconnecting_ || connected_)) {
    const std::int64_t len = contentLength_;
    if (len > 0) return len;
    if (len < 0) return 0;
    std::this_thread::sleep_for(kPoll);
  }
  return 0;
}

std::uint32_t LocalDownloader::read(void* destination, std::uint32_t size) {
  auto& b = buffer();
  for (;;) {
    if (!active_) return 0;
    {
      std::lock_guard l(b.lock);
      if (b.received > b.sent) {
        const std::int64_t n = std::min<std::int64_t>(size, b.received - b.sent);
        std::memcpy(destination, b.block.get() + b.sent, static_cast<size_t>(n));
        b.sent += n;
        return static_cast<std::uint32_t>(n);
      }
    }
    if (complete_) return 0;
    std::this_thread::sleep_for(kPoll);
  }
}

void LocalDownloader::stop() {
  interrupt_ = true;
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
  sendRequest();
}

void LocalDownloader::onHeaderReceived(int id) {
  const std::string code = session_->responseCode();
  if (!code.empty() && code[0] == '2') {
    const std::int64_t len = session_->contentLength_;
    if (contentLength_ == 0) {
      {
        auto& b = buffer();
        std::lock_guard l(b.lock);
        if (static_cast<std::size_t>(len) > b.capacity) {
          b.block.reset(new std::uint8_t[static_cast<size_t>(len)]);
          b.capacity = static_cast<size_t>(len);
        }
      }
      contentLength_ = len;
      {
        std::lock_guard l(threadMutex_);
        if (!loader_.joinable() && !interrupt_) {
          const int number = ++gLoaderCounter;
          loader_ = std::thread([this, number] { loadStreamData(number); });
        }
      }
      vexil::log("LocalDownloader::onHeaderReceived id=[%d], contentLenght_=%d", id, static_cast<int>(len));
    } else {
      vexil::log("LocalDownloader::onHeaderReceived id=[%d], contentLenght_=%d, now=%d", id,
                 static_cast<int>(contentLength_.load()), static_cast<int>(len));
      // A server that ignores the Range line sends the song from its start again: the bytes we hold
      // are skipped so nothing is repeated.
      if (code != "206") skipBytes_ = receivedCount();
    }
  } else {
    contentLength_ = -1;
    vexil::log("LocalDownloader::onHeaderReceived id=[%d], ResponseCode=%s", id, code.c_str());
  }
}

void LocalDownloader::onReceived(int, const std::uint8_t* data, std::size_t length) {
  const std::int64_t total = contentLength_;
  if (total <= 0) return;  // the body of a failed answer
  std::int64_t received;
  {
    auto& b = buffer();
    std::lock_guard l(b.lock);
    std::int64_t skip = std::min<std::int64_t>(skipBytes_, static_cast<std::int64_t>(length));
    if (skip > 0) {
      skipBytes_ -= skip;
      data += skip;
      length -= static_cast<size_t>(skip);
    }
    // The block holds exactly the first answer's length; anything beyond it is dropped.
    const std::int64_t room = std::min<std::int64_t>(total, static_cast<std::int64_t>(b.capacity)) - b.received;
    const std::int64_t take = std::clamp<std::int64_t>(static_cast<std::int64_t>(length), 0, std::max<std::int64_t>(room, 0));
    if (take < static_cast<std::int64_t>(length))
      vexil::log("LocalDownloader::onReceived dropped %d bytes beyond contentLenght_=%d",
                 static_cast<int>(static_cast<std::int64_t>(length) - take), static_cast<int>(total));
    if (take > 0) std::memcpy(b.block.get() + b.received, data, static_cast<size_t>(take));
    b.received += take;
    received = b.received;
    if (received == total) complete_ = true;
  }
  const int progress = static_cast<int>(received * 100000 / total);
  const int percent = progress / 1000;
  if (percent == 0 || percent == 100)
    vexil::log("LocalDownloader::onReceived recv=%d, bufferDataLength_=%d, percent=%d", static_cast<int>(length),
               static_cast<int>(received), percent);
  owner_.onProgress(progress);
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
}

void LocalDownloader::onIoError(int, int, const std::string& message) {
  vexil::log("LocalDownloader::onIoError message=[%s]", message.c_str());
}

void LocalDownloader::loadStreamData(int number) {
  vexil::log("Loader::loadStreamData Loader(%d) loadStreamData started ############################", number);
  auto& b = buffer();
  while (!interrupt_) {
    // A connection that delivers nothing for 5 seconds is given up and resumed.
    if (connected_ && receiveTimerArmed_ && (nowMs() - lastReceiveMs_) / 1000 > 5) {
      vexil::log("Loader::loadStreamData Loader(%d) timeout", number);
      connected_ = false;
      receiveTimerArmed_ = false;
      session_->close();
    }
    if (!connected_ && !complete_ && !reconnecting_ && resumeEnabled_ && receivedCount() < contentLength_) {
      reconnecting_ = true;
      int r = session_->connect(host_, port_, false, true);
      if (r != 0) {
        vexil::log("Loader::loadStreamData Loader(%d) reconnection failure (%d)", number, r);
        reconnecting_ = false;
      } else {
        vexil::log("Loader::loadStreamData Loader(%d) reconnection", number);
      }
    }
    if (consumerReady_) {
      std::unique_lock l(b.lock);
      if (b.received >= b.sent) {
        if (b.sent < b.received) {
          const int taken = owner_.writeAudioData(b.block.get() + b.sent, static_cast<size_t>(b.received - b.sent));
          if (taken > 0) b.sent += taken;  // an error never moves the count backwards
          l.unlock();
          if (taken > 0) continue;
        } else if (complete_) {
          break;
        }
      }
    }
    std::this_thread::sleep_for(kPoll);
  }
  vexil::log("Loader::loadStreamData Loader(%d) loadStreamData ended ############################", number);
}

}  // namespace audio
