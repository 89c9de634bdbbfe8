// http get URL [-o FILE]: one blocking GET as the player fetches pictures.
// http stream URL: a GET through the streaming HTTP session, printing the head and the byte count.
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "net/http_client.h"
#include "net/http_session.h"
#include "net/io_service_pool.h"
#include "net/request_head.h"
#include "net/url.h"
#include "tools/command.h"

namespace {

int runGet(const tool::Args& args) {
  // Accepts exactly `get URL` or `get URL -o FILE`: two arguments, or four with -o as the third;
  // three, or more than four, are refused.
  if (args.size() < 2 || (args.size() == 4 && args[2] != "-o") || args.size() == 3 || args.size() > 4) {
    return tool::usage("http");
  }
  std::string body;
  // The whole body is read into memory before anything is printed.
  const int status = httpGet(args[1], body);
  std::printf("status %d\nbytes %zu\n", status, body.size());
  if (args.size() == 4) {
    std::ofstream out(args[3], std::ios::binary);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    // Checked after the write, so both a file that could not be opened and a failed write end here
    // with exit code 1.
    if (!out) {
      std::fprintf(stderr, "%s: cannot write\n", args[3].c_str());
      return 1;
    }
  }
  // Only status 200 gives exit code 0; any other status still prints its byte count and is still
  // written to FILE.
  return status == 200 ? 0 : 1;
}

// Counts what the session delivers and wakes the tool when the connection is gone.
class StreamCounter : public IoSessionEvent {
public:
  void onIoError(int, int code, const std::string& message) override {
    // error_ is read by the main thread after the wait, so it is written under the same mutex.
    std::lock_guard lock(mutex_);
    error_ = std::to_string(code) + " " + message;
  }
  // Sends the prepared request head as soon as the connection is up, so session_ and request_ must
  // be set before connect is called.
  void onConnected(int) override { session_->send(request_.data(), request_.size()); }
  void onHeaderReceived(int) override {}
  void onDisconnected(int) override {
    std::lock_guard lock(mutex_);
    // done_ is the predicate of the main thread's wait and is set under its mutex, so a disconnect
    // that comes before the wait begins is not lost.
    done_ = true;
    cv_.notify_all();
  }
  void onSent(int, std::size_t) override {}
  // bytes_ is atomic because it is added to here without the mutex and read by the main thread.
  void onReceived(int, const std::uint8_t*, std::size_t n) override { bytes_ += n; }

  HTTPSession* session_ = nullptr;
  std::string request_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::string error_;
  std::atomic<std::uint64_t> bytes_{0};
};

int runStream(const tool::Args& args) {
  if (args.size() != 2) {
    return tool::usage("http");
  }
  const auto url = net::parseUrl(args[1]);
  if (!url) {
    std::fprintf(stderr, "%s: not an http or https URL\n", args[1].c_str());
    return 2;
  }
  auto& pool = IoServicePool::instance();
  // The pool must be initialised and running before the session connects; it is stopped only after
  // the inner block has destroyed the session and the counter.
  pool.initialize();
  pool.start();
  int rc = 0;
  {
    StreamCounter counter;
    HTTPSession session(1, false, &counter);
    counter.session_ = &session;
    counter.request_ = net::RequestHead::streamLoader(url->pathAndQuery, url->host, url->port, 0).text();
    // A nonzero result means no connection was set up, so no disconnect is waited for.
    const int c = session.connect(url->host, url->port, url->tls, true);
    if (c != 0) {
      std::fprintf(stderr, "connect failed (%d)\n", c);
      rc = 1;
    } else {
      std::unique_lock lock(counter.mutex_);
      // Waits with no time limit until the session reports that it disconnected.
      counter.cv_.wait(lock, [&] { return counter.done_; });
      std::printf("%s", session.headerText().c_str());
      std::printf("status %s\ncontent-length %lld\nbytes %llu\n", session.responseCode().c_str(),
                  static_cast<long long>(session.contentLength_), static_cast<unsigned long long>(counter.bytes_));
      if (!counter.error_.empty()) std::printf("ended with %s\n", counter.error_.c_str());
      // Exit code 0 only when the response code begins with '2', e.g. "206"; an empty code gives
      // 1.
      rc = session.responseCode().rfind('2', 0) == 0 ? 0 : 1;
    }
  }
  pool.stop();
  return rc;
}

int runHttp(const tool::Args& args) {
  tool::initEnvironment();
  if (!args.empty() && args[0] == "get") return runGet(args);
  if (!args.empty() && args[0] == "stream") return runStream(args);
  return tool::usage("http");
}

tool::Registrar http{"http", "http get URL [-o FILE] | http stream URL   fetch through the player's HTTP clients",
                     &runHttp};

}  // namespace
