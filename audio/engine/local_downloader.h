#pragma once
// Fetches a streamed song by plain HTTP into one in-memory block, resumes with a Range request after a
// stall or a dropped connection, and hands the bytes to the engine: the stream's creation pulls the
// first bytes through read() and contentLength(), a loader thread pushes the rest as it arrives.
//
// Threads: the session's I/O threads deliver the events, the loader thread resumes and pushes, the
// sound library's threads call read() and contentLength() while the stream is made, the main thread
// calls initialize(), hasContent() and stop(). Every counter and flag that a waiter looks at changes
// under the process-wide buffer lock and wakes `changed_`; nobody polls.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/engine/downloader_event.h"
#include "net/http_session.h"
#include "net/io_session_event.h"
#include "net/response_head.h"

namespace audio {

// The parts of a stream address.
struct StreamAddress {
  std::string host;
  std::string port;
  std::string path;  // path and query
};
// "http://host[:port]/path?query"; false when it is not an http address with a host.
bool splitStreamAddress(const std::string& url, StreamAddress* out);

using net::ContentRange;
using net::headerValue;
using net::parseContentRange;

class LocalDownloader : public IoSessionEvent {
 public:
  static constexpr int kConnectFailure = 254;
  // Resumes in a row that bring no new byte before the song is given up, and the longest pause
  // between two of them (the pause doubles from 100 ms).
  static constexpr int kMaxResumesWithoutProgress = 6;
  static constexpr auto kMaxResumePause = std::chrono::milliseconds(2000);

  explicit LocalDownloader(DownloaderEvent& owner);
  ~LocalDownloader() override;

  int initialize(const std::string& url);  // 0, or 254 when the connection cannot even be started
  int hasContent();                        // 1 once the length is known, 0 on failure (transfer stopped)
  std::int64_t contentLength();            // blocks while a response may still come
  std::uint32_t read(void* destination, std::uint32_t size);  // blocks until bytes are here
  void stop();
  void setConsumerReady(bool ready);
  void resetSentCount();
  void setResumeEnabled(bool enabled);
  // True once the transfer was given up (a resume that cannot continue); the owner was told.
  bool failed() const { return failed_; }

  // Counters of the process-wide buffer, for the engine and the tests.
  static std::int64_t receivedCount();
  static std::int64_t sentCount();
  static std::size_t bufferCapacity();
  // The block the song arrives in (the whole song from byte 0). A stream that holds it reads the bytes
  // in place; the next song gets a block of its own while an earlier holder still has this one.
  static std::shared_ptr<const std::uint8_t[]> sharedBlock();

  // IoSessionEvent
  void onIoError(int sessionId, int errorCode, const std::string& message) override;
  void onConnected(int sessionId) override;
  void onHeaderReceived(int sessionId) override;
  void onDisconnected(int sessionId) override;
  void onSent(int sessionId, std::size_t bytes) override;
  void onReceived(int sessionId, const std::uint8_t* data, std::size_t length) override;

 private:
  using Clock = std::chrono::steady_clock;
  void loadStreamData(int number);
  void sendRequest();
  // Checks a resumed answer against what was asked; false when the song cannot continue with it.
  bool resumedAnswerFits(int id, const std::string& code, std::int64_t length);
  // Gives the transfer up: the reader and the loader see the end, the owner is told once.
  void giveUp(const char* why);
  void notifyChanged();

  DownloaderEvent& owner_;
  std::unique_ptr<HTTPSession> session_;
  const int sessionId_;
  std::string host_, port_, path_;   // main thread, before the connection starts
  std::condition_variable changed_;  // with the buffer lock
  // Counts every change a waiter may look at (buffer lock). The loader reads it before it decides and
  // sleeps only while it is unchanged: a flag that flips between the decision and the wait still wakes it.
  std::uint64_t changes_ = 0;
  std::atomic<bool> active_{false};
  std::atomic<bool> connecting_{false};
  std::atomic<bool> reconnecting_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> waitingForLength_{false};
  std::atomic<std::int64_t> contentLength_{0};
  std::atomic<bool> complete_{false};
  std::atomic<bool> consumerReady_{false};
  std::atomic<std::int64_t> lastReceiveMs_{0};
  std::atomic<bool> receiveTimerArmed_{false};
  std::atomic<bool> resumeEnabled_{true};
  std::atomic<bool> failed_{false};
  std::atomic<bool> overrunLogged_{false};  // bytes past the length: one line, one close
  std::atomic<std::int64_t> skipBytes_{0};  // a resumed answer that starts from byte 0 again
  std::atomic<int> resumesWithoutProgress_{0};
  std::atomic<std::int64_t> resumeStartedMs_{0};
  std::atomic<int> lastProgressPercent_{-1};  // progress goes to the owner once per whole percent
  std::atomic<bool> interrupt_{false};
  std::thread loader_;
  std::mutex threadMutex_;  // guards loader_ between the I/O threads and stop()
  std::mutex pushMutex_;    // one hand-over at a time: the push and read() never give out the same bytes
};

}  // namespace audio
