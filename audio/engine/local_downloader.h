#pragma once
// Fetches a streamed song by plain HTTP into one in-memory block, resumes with a Range request after a
// stall or a dropped connection, and hands the bytes to the engine: the stream's creation pulls the
// first bytes through read() and contentLength(), a loader thread pushes the rest every 10 ms.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/engine/downloader_event.h"
#include "net/http_session.h"
#include "net/io_session_event.h"

namespace audio {

// The parts of a stream address.
struct StreamAddress {
  std::string host;
  std::string port;
  std::string path;  // path and query
};
// "http://host[:port]/path?query"; false when it is not an http address with a host.
bool splitStreamAddress(const std::string& url, StreamAddress* out);

class LocalDownloader : public IoSessionEvent {
public:
  static constexpr int kConnectFailure = 254;

  explicit LocalDownloader(DownloaderEvent& owner);
  ~LocalDownloader() override;

  int initialize(const std::string& url);  // 0, or 254 when the connection cannot even be started
  int hasContent();                        // 1 once the length is known, 0 on failure (transfer stopped)
  std::int64_t contentLength();            // blocks while a response may still come
  std::uint32_t read(void* destination, std::uint32_t size);  // blocks until bytes are here
  void stop();
  void setConsumerReady(bool ready) { consumerReady_ = ready; }
  void resetSentCount();
  void setResumeEnabled(bool enabled) { resumeEnabled_ = enabled; }

  // Counters of the process-wide buffer, for the engine and the tests.
  static std::int64_t receivedCount();
  static std::int64_t sentCount();
  static std::size_t bufferCapacity();

  // IoSessionEvent
  void onIoError(int sessionId, int errorCode, const std::string& message) override;
  void onConnected(int sessionId) override;
  void onHeaderReceived(int sessionId) override;
  void onDisconnected(int sessionId) override;
  void onSent(int sessionId, std::size_t bytes) override;
  void onReceived(int sessionId, const std::uint8_t* data, std::size_t length) override;

private:
  void loadStreamData(int number);
  void sendRequest();

  DownloaderEvent& owner_;
  std::unique_ptr<HTTPSession> session_;
  const int sessionId_;
  std::string host_, port_, path_;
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
  std::atomic<std::int64_t> skipBytes_{0};  // a resumed answer that starts from byte 0 again
  std::atomic<bool> interrupt_{false};
  std::thread loader_;
  std::mutex threadMutex_;  // guards loader_ between the I/O threads and stop()
};

}  // namespace audio
