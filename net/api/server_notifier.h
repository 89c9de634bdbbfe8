#pragma once
// The stream logs of plays: the play-status trackers queue three kinds of report and one sender
// thread posts them to the service, one after another in queue order, so a slow or failing
// request delays the ones behind it but never reorders them. Only the play log's answer is read:
// it may carry a usage notice, which goes to the player that queued the report.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace net::api {

struct StreamReport {
  enum Kind { FullPlay = 1, PlayLog = 2, StreamCount = 3 };
  enum Source { Video = 0, Music = 1 };

  int source = Music;
  int kind = StreamCount;
  std::string text1;  // member number (Uno)
  std::string text2;  // song or video id
  std::string text3;  // album id (stream count)
  std::string text4;  // artist id (stream count)
  std::string text5;  // log parameter (play log) or stream flag (stream count)
};

// What the play log's answer tells the member about their plan: a title and a detail line.
struct UsageNotice {
  std::string title;
  std::string detail;
};

// The interface the play trackers see: three queue operations that return at once.
class StreamReportQueue {
public:
  virtual ~StreamReportQueue() = default;
  virtual void notifyFullStreamLog(int source, const std::string& uno, const std::string& mediaId) = 0;
  virtual void notifyStreamLog(int source, const std::string& uno, const std::string& logParam) = 0;
  virtual void notifyStreamCount(int source, const std::string& uno, const std::string& mediaId,
                                 const std::string& albumId, const std::string& artistId,
                                 const std::string& streamFlag) = 0;
};

class ServerNotifier : public StreamReportQueue {
public:
  using NoticeReceiver = std::function<void(const UsageNotice&)>;

  // The process's notifier; its thread starts with the first report.
  static ServerNotifier& instance();

  ServerNotifier();
  // Stops the sender; reports still queued are dropped.
  ~ServerNotifier() override;
  ServerNotifier(const ServerNotifier&) = delete;
  ServerNotifier& operator=(const ServerNotifier&) = delete;

  void notifyFullStreamLog(int source, const std::string& uno, const std::string& mediaId) override;
  void notifyStreamLog(int source, const std::string& uno, const std::string& logParam) override;
  void notifyStreamCount(int source, const std::string& uno, const std::string& mediaId, const std::string& albumId,
                         const std::string& artistId, const std::string& streamFlag) override;
  void enqueue(StreamReport report);

  // Where usage notices of a source go (called on the sender thread; post onwards from there).
  void setNoticeReceiver(int source, NoticeReceiver receiver);

  // Reports queued and not yet taken by the sender.
  std::size_t pending() const;
  // True once every queued report has been sent (or dropped after its retries).
  bool idle() const;

  // Quitting, first step: waits until every queued report has gone out, at most `budget`; true
  // when they all went.
  bool waitUntilSent(std::chrono::milliseconds budget);
  // Quitting, last step (after the blocking requests were cut off, see net/blocking_requests.h):
  // stops and joins the sender; each report that did not go out is logged. Reports queued later
  // start the sender again.
  void stop();

  // The usage notice of a play log answer body, if it has one; `url` is for the log lines.
  static bool usageNoticeFromAnswer(const std::string& url, const std::string& body, UsageNotice& notice);

private:
  void run(std::stop_token stop);
  // The HTTP status of the report's request (520: not delivered).
  int send(const StreamReport& report);
  static void logUnsent(const StreamReport& report);

  // Queue, sending flag and receivers: guarded by `mutex_` (queued from the trackers' threads,
  // taken by the sender thread, receivers set on the main thread).
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;  // a report was queued, or the sender went idle
  std::deque<StreamReport> queue_;
  bool sending_ = false;
  NoticeReceiver musicReceiver_, videoReceiver_;
  std::jthread thread_;  // last: stopped and joined before the members above go
};

}  // namespace net::api
