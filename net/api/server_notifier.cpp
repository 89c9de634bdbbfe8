/*
 * Queues stream reports from any thread and posts them one at a time on a sender thread started
 * with the first report. enqueue pushes under the mutex; run takes the front report, marks
 * sending_ while the request runs, then clears it and notifies wake_, so idle and waitUntilSent
 * see when the queue has drained. For play logs, send also looks in the answer for a usage notice
 * and passes it to the receiver set for the report's source. stop moves the thread out under the
 * lock, joins it outside the lock, and logs whatever was left in the queue.
 */
#include "net/api/server_notifier.h"

#include <chrono>

#include "net/api_answer.h"
#include "net/api_call.h"
#include "net/blocking_requests.h"
#include "net/http_client.h"
#include "vexil/log.h"

namespace net::api {

ServerNotifier& ServerNotifier::instance() {
  // A function-local static, built on the first call.
  static ServerNotifier notifier;
  return notifier;
}

ServerNotifier::ServerNotifier() = default;

ServerNotifier::~ServerNotifier() {
  // The stop request plus the notification wake run's wait; the deque and its queued reports are
  // then destroyed without being sent.
  if (thread_.joinable()) {
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
  }
}

bool ServerNotifier::waitUntilSent(std::chrono::milliseconds budget) {
  std::unique_lock lock(mutex_);
  // False when the budget runs out while a report is still queued or being sent; the predicate is
  // checked under mutex_.
  return wake_.wait_for(lock, budget, [this] { return queue_.empty() && !sending_; });
}

void ServerNotifier::stop() {
  std::jthread thread;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock so a later enqueue finds thread_ empty and starts a new sender; the
    // join happens outside the lock because the sender needs mutex_ to finish its loop.
    thread = std::move(thread_);
  }
  if (thread.joinable()) {
    thread.request_stop();
    wake_.notify_all();
    thread.join();
  }
  std::deque<StreamReport> left;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so the logging below runs without holding the lock.
    left.swap(queue_);
  }
  for (const auto& report : left) logUnsent(report);
}

void ServerNotifier::logUnsent(const StreamReport& report) {
  vexil::log("ServerNotifier::stop report not sent: kind=%d, source=%d, unm=%s, xgnm=%s", report.kind, report.source,
             report.text1.c_str(), report.text2.c_str());
}

void ServerNotifier::notifyFullStreamLog(int source, const std::string& uno, const std::string& mediaId) {
  // Fields in declaration order: source, kind, then text1 to text5, so a full play fills only the
  // member number and the id.
  enqueue({source, StreamReport::FullPlay, uno, mediaId, {}, {}, {}});
}

void ServerNotifier::notifyStreamLog(int source, const std::string& uno, const std::string& logParam) {
  enqueue({source, StreamReport::PlayLog, uno, {}, {}, {}, logParam});
}

void ServerNotifier::notifyStreamCount(int source, const std::string& uno, const std::string& mediaId,
                                       const std::string& albumId, const std::string& artistId,
                                       const std::string& streamFlag) {
  enqueue({source, StreamReport::StreamCount, uno, mediaId, albumId, artistId, streamFlag});
}

void ServerNotifier::enqueue(StreamReport report) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(report));
    // Started inside the lock, so two reports queued at once cannot start two senders.
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  wake_.notify_all();
}

void ServerNotifier::setNoticeReceiver(int source, NoticeReceiver receiver) {
  std::lock_guard lock(mutex_);
  (source == StreamReport::Music ? musicReceiver_ : videoReceiver_) = std::move(receiver);
}

std::size_t ServerNotifier::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool ServerNotifier::idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !sending_;
}

void ServerNotifier::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    StreamReport report;
    {
      std::unique_lock lock(mutex_);
      // Sleeps until a report arrives or the sender is asked to stop.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) continue;
      report = std::move(queue_.front());
      queue_.pop_front();
      // Set before the lock is released, so idle() never sees an empty queue with nothing marked
      // as sending between the pop and the request.
      sending_ = true;
    }
    const int status = send(report);
    // A report cut off by quitting is not lost silently.
    if (status != 200 && net::blockingRequestsCancelled()) logUnsent(report);
    {
      std::lock_guard lock(mutex_);
      sending_ = false;
    }
    wake_.notify_all();
  }
}

// Three checks in order (the body parses, resultCode is "0", DATA1's rtnCd is "0"); each failure
// is logged and gives false.
bool ServerNotifier::usageNoticeFromAnswer(const std::string& url, const std::string& body, UsageNotice& notice) {
  ApiAnswer answer;
  if (!answer.parse(body)) {
    vexil::log("URL=[%s], responce=[200], parse=%d", url.c_str(), answer.parseError());
    return false;
  }
  const std::string code = answer.resultCode();
  if (code != "0") {
    vexil::log("URL=[%s], responce=[%s]", url.c_str(), code.c_str());
    return false;
  }
  const ApiRecord data = answer.data("DATA1");
  const std::string returnCode = data.text("rtnCd");
  if (returnCode != "0") {
    vexil::log("URL=[%s], returnCode=[%s]", url.c_str(), returnCode.c_str());
    return false;
  }
  // A key counts as present when the answer has it at all, whatever its value.
  auto has = [&](const char* key) {
    return data.exists() && data.value()->HasMember(key);
  };
  // The first key present decides: an answer with both FULLTRACK_STMCNT and RemainCnt gives the
  // full-track notice.
  if (has("FULLTRACK_STMCNT")) {
    notice = {"풀트랙 제공 음원을 이용중입니다.", "(" + data.text("FULLTRACK_STMCNT") + "회 남음)"};
    return true;
  }
  if (has("RemainCnt")) {
    notice = {"음악감상 차감형 상품을 이용중입니다.", "(" + data.text("RemainCnt") + "회 남음)"};
    return true;
  }
  if (has("DPMRSTM_YN")) {
    // Presence is tested with DPMRSTM_YN, while the detail line shows DPMRSTM_CNT.
    notice = {"음악감상 후불형 상품을 이용중입니다.", "(사용누적 : " + data.text("DPMRSTM_CNT") + "회)"};
    return true;
  }
  return false;
}

int ServerNotifier::send(const StreamReport& report) {
  // The session key is made now, when the report goes out, not when it was queued.
  switch (report.kind) {
    case StreamReport::StreamCount: {
      ApiRequest request(CommonParameters::current(true), true, false);
      // text1 to text5 map to unm, xgnm, axnm, xxnm and stmf.
      request.add("unm", report.text1).add("xgnm", report.text2).add("axnm", report.text3).add("xxnm", report.text4);
      request.add("stmf", report.text5);
      return callApi(endpoints::kStreamCount, request).status;
    }
    case StreamReport::FullPlay: {
      ApiRequest request(CommonParameters::current(true), true, false);
      request.add("unm", report.text1).add("xgnm", report.text2);
      return callApi(endpoints::kFullStreamLog, request).status;
    }
    case StreamReport::PlayLog: {
      ApiRequest request(CommonParameters::current(true), true, false);
      request.add("LOG_PARAM", report.text5);
      // Posted with httpPost rather than callApi so the raw answer body can reach
      // usageNoticeFromAnswer.
      const std::string url = endpointUrl(endpoints::kStreamLog);
      std::string body;
      const int status = httpPost(url, request.body(), body);
      if (status != 200) return status;
      UsageNotice notice;
      // An answer without a notice still returns its status of 200.
      if (!usageNoticeFromAnswer(url, body, notice)) return status;
      NoticeReceiver receiver;
      {
        std::lock_guard lock(mutex_);
        // The receiver is copied under the lock and called outside it, so a receiver that queues a
        // report or sets a receiver does not block on mutex_.
        receiver = report.source == StreamReport::Music ? musicReceiver_ : videoReceiver_;
      }
      if (receiver) receiver(notice);
      return status;
    }
    default:
      vexil::log("ServerNotifier::send unknown report kind %d", report.kind);
      return 0;
  }
}

}  // namespace net::api
