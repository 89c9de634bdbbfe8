/*
 * Drives one multipart upload as a state machine fed by the HTTP session's events. start opens the
 * file and connects, and onConnected builds the form parts and request head and sends the head.
 * Each onSent works out from the running byte count which part comes next, reading the file in
 * kPiece chunks; after the last byte it asks for the answer, which onHeaderReceived and onReceived
 * collect. Every failure, timeout or finish goes through end.
 */
#include "net/upload_manager.h"

#include <sys/stat.h>

#include "net/api_request.h"
#include "net/request_head.h"
#include "net/service_hosts.h"
#include "platform/codepage.h"
#include "vexil/log.h"

namespace net {

std::string uploadFormPrefix(const UploadForm& form) {
  const std::string dash = std::string("--") + kCrashLogBoundary;
  auto field = [&](const char* name, const std::string& value) {
    return dash + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  };
  // Each value field is a boundary line, one header, a blank line, the value and CRLF. The string
  // stops after the log part's headers, so the file's bytes follow directly.
  return field("svc", "WA") + field("apvn", form.apvn) + field("ovn", form.ovn) + field("uxslk", form.uxslk) + dash +
         "\r\nContent-Disposition: form-data; name=\"log\"; filename=\"zemyomusic.log\"\r\nContent-Type: "
         "text/plain\r\n\r\n";
}

std::string uploadFormSuffix() { return std::string("\r\n--") + kCrashLogBoundary + "--\r\n"; }

bool uploadAnswerLooksRight(const std::string& answer) {
  const auto at = answer.find("\"RetCode\"");
  // A match at position 0 counts as wrong: {"RetCode":0} has it at 1 and passes, while an answer
  // starting with "RetCode" does not.
  return at != std::string::npos && at > 0;
}

}  // namespace net

UploadManager::UploadManager(int timeoutMs) : timeoutMs_(timeoutMs), session_(1, false, this) {}

UploadManager::~UploadManager() {
  // The session is closed before mutex_ is taken, since a close reports onDisconnected on this
  // thread and that handler locks mutex_.
  session_.close();
  std::lock_guard lock(mutex_);
  closeFile();
}

bool UploadManager::busy() const {
  std::lock_guard lock(mutex_);
  return !path_.empty();
}

std::string UploadManager::answerText() const {
  std::lock_guard lock(mutex_);
  return answer_;
}

void UploadManager::closeFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int UploadManager::upload(const std::string& path) { return start(path, std::nullopt, {}); }

int UploadManager::upload(const std::string& path, const net::UploadForm& form, const std::string& trailer) {
  return start(path, form, trailer);
}

int UploadManager::start(const std::string& path, std::optional<net::UploadForm> form, std::string trailer) {
  if (busy()) {
    session_.close();
    std::lock_guard lock(mutex_);
    path_.clear();
    closeFile();
  }
  std::unique_lock lock(mutex_);
  path_ = path;
  if (path_.empty()) return -1;
  sent_ = fileSent_ = received_ = answerLength_ = 0;
  state_ = Idle;
  progress_ = 0;
  answer_.clear();
  fixedForm_ = std::move(form);
  trailer_ = std::move(trailer);
  struct stat st {};
  // A failed stat leaves st zeroed, so S_ISREG is false and no file is opened. The size taken here
  // is the one later announced as the body's length.
  fileSize_ = ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  file_ = S_ISREG(st.st_mode) ? std::fopen(path_.c_str(), "rbe") : nullptr;
  if (!file_) {
    path_.clear();
    return -1;
  }
  lastActivity_ = Clock::now();
  lock.unlock();
  const auto api = net::ServiceHosts::current().apiEndpoint();
  return session_.connect(api.host, api.port, true, false);
}

void UploadManager::end(std::unique_lock<std::mutex>& lock, int state) {
  if (state) state_ = state;
  path_.clear();
  closeFile();
  // From here the lock is not held, so the session is closed without it; callers must not touch
  // the guarded fields after end returns.
  lock.unlock();
  session_.close();
}

void UploadManager::CheckTimeout() {
  std::unique_lock lock(mutex_);
  if (path_.empty()) return;
  // Idle time equal to the time-out still passes: with 30000 ms, 30000 ms of silence is fine and
  // 30001 fails.
  if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_).count() <= timeoutMs_) return;
  vexil::log("UploadManager::Timeout");
  end(lock, Failed);
}

void UploadManager::onConnected(int) {
  std::unique_lock lock(mutex_);
  if (path_.empty()) return;
  lastActivity_ = Clock::now();
  net::UploadForm form;
  if (fixedForm_) {
    form = *fixedForm_;
  } else {
    // The session key is made now, so it is fresh however long the connection took.
    const auto common = net::CommonParameters::current(true);
    form = {platform::utf8ToCp949(common.apvn), platform::utf8ToCp949(common.ovn), common.uxslk};
  }
  prefix_ = net::uploadFormPrefix(form);
  suffix_ = net::uploadFormSuffix();
  const auto api = net::ServiceHosts::current().apiEndpoint();
  // Example: a 400-byte prefix, a 10000-byte file, no trailer and a 50-byte suffix make a
  // 10450-byte body; with a 200-byte head, total_ is 10650.
  const auto bodyLength = prefix_.size() + static_cast<std::size_t>(fileSize_) + trailer_.size() + suffix_.size();
  head_ = net::RequestHead::crashLogUpload(api.host, api.port, net::kCrashLogBoundary, bodyLength).text();
  total_ = static_cast<std::int64_t>(head_.size() + bodyLength);
  session_.send(head_.data(), head_.size());
}

void UploadManager::onSent(int, std::size_t bytes) {
  std::unique_lock lock(mutex_);
  if (path_.empty()) return;
  lastActivity_ = Clock::now();
  sent_ += static_cast<std::int64_t>(bytes);
  progress_ = total_ ? static_cast<int>(sent_ * 100 / total_) : 0;
  const std::int64_t head = static_cast<std::int64_t>(head_.size());
  const std::int64_t fileStart = head + static_cast<std::int64_t>(prefix_.size());
  const std::int64_t fileEnd = fileStart + fileSize_;
  const std::int64_t trailerEnd = fileEnd + static_cast<std::int64_t>(trailer_.size());
  // Each onSent reports one whole send, so sent_ lands exactly on part ends. With the numbers
  // above: 200 sends the prefix, and 600 through 10600 reads pieces of 4096, 4096 and 1808. 10600
  // equals trailerEnd, since the trailer is empty, and sends the suffix; 10650 asks for the
  // answer.
  if (sent_ == total_) {
    session_.receive();
  } else if (sent_ == head) {
    session_.send(prefix_.data(), prefix_.size());
  } else if (sent_ == fileEnd && !trailer_.empty()) {
    session_.send(trailer_.data(), trailer_.size());
  } else if (sent_ == trailerEnd) {
    session_.send(suffix_.data(), suffix_.size());
  } else if (sent_ >= fileStart && sent_ < fileEnd) {
    // Never past the file part, even when the file grew since its size was taken.
    std::uint8_t piece[kPiece];
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, fileEnd - sent_));
    const std::size_t got = file_ ? std::fread(piece, 1, want, file_) : 0;
    if (got > 0) {
      session_.send(piece, got);
    } else {
      // The file shrank under us: the announced length can no longer be kept.
      vexil::log("UploadManager::onSent the file ended early");
      end(lock, Failed);
    }
  }
}

void UploadManager::onHeaderReceived(int) {
  std::unique_lock lock(mutex_);
  if (path_.empty()) return;
  lastActivity_ = Clock::now();
  const std::string status = session_.responseCode();
  if (status != "200") {
    vexil::log("UploadManager::onHeaderReceived error[%s]", status.c_str());
    end(lock, Failed);
    return;
  }
  answerLength_ = session_.contentLength_;
  if (answerLength_ > static_cast<std::int64_t>(kMaxAnswer)) {
    vexil::log("UploadManager::onHeaderReceived answer of %lld bytes refused", static_cast<long long>(answerLength_));
    end(lock, Failed);
    return;
  }
  // A length of zero or less ends the upload as Succeeded at once.
  if (answerLength_ > 0) {
    state_ = ReadingAnswer;
    return;
  }
  // Nothing to read: done (the server's close that follows is not a failure).
  end(lock, Succeeded);
}

void UploadManager::onReceived(int, const std::uint8_t* data, std::size_t length) {
  std::unique_lock lock(mutex_);
  if (path_.empty() || state_ != ReadingAnswer) return;
  lastActivity_ = Clock::now();
  // Bytes beyond the announced length are dropped: with 100 expected and 90 held, a 30-byte read
  // keeps 10 and ends the upload.
  const auto room = static_cast<std::size_t>(answerLength_ - received_);
  const std::size_t take = std::min(room, length);
  answer_.append(reinterpret_cast<const char*>(data), take);
  received_ += static_cast<std::int64_t>(take);
  if (received_ >= answerLength_) end(lock, Succeeded);
}

void UploadManager::onIoError(int, int errorCode, const std::string& message) {
  vexil::log("UploadManager::onIoError[%d][%s]", errorCode, message.c_str());
  std::unique_lock lock(mutex_);
  // An error after end has cleared path_, such as the close that follows a finished answer, is
  // logged but changes nothing.
  if (path_.empty()) return;
  // Any failure before the answer is complete ends the upload: the end of the stream, a reset,
  // a refused connection or a failed handshake alike, so the caller's view never waits forever.
  end(lock, Failed);
}

void UploadManager::onDisconnected(int) {
  std::unique_lock lock(mutex_);
  // When end closed the session, path_ is already empty and this returns. Only a close while an
  // upload is under way marks it Failed.
  if (path_.empty()) return;
  end(lock, Failed);
}
