#pragma once
// Uploads one log file to the service's support desk as a multipart form over its own HTTP
// session: the request head, the form's values, the file in pieces of 4 KiB (at most one piece in
// flight, the file never held whole), then the closing boundary. The caller polls state and
// progress.
//
// Threads: upload and CheckTimeout run on the caller's thread, the session events on an I/O
// thread. mutex_ guards the fields below it and is never held while the session is closed (a
// close reports onDisconnected on the closing thread). state_ and progress_ are atomics the
// caller reads without locking.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "net/http_session.h"
#include "vexil/singleton.h"

namespace net {

// The form's values: the version parameters and the session key, in the code page, as they are.
struct UploadForm {
  std::string apvn, ovn, uxslk;
};

// The multipart parts before the file's bytes, and the closing boundary.
std::string uploadFormPrefix(const UploadForm& form);
std::string uploadFormSuffix();
// The service's answer names its result: the quoted word "RetCode" after the first character.
bool uploadAnswerLooksRight(const std::string& answer);

}  // namespace net

class UploadManager : public IoSessionEvent {
public:
  enum State : int { Idle = 0, ReadingAnswer = 20, Succeeded = 30, Failed = 90 };
  static constexpr std::size_t kPiece = 4096;
  // Longest answer kept; a longer one fails the upload.
  static constexpr std::size_t kMaxAnswer = 64 * 1024;
  // Nothing sent or received for this long fails the upload, so a caller never waits forever.
  static constexpr int kTimeoutMs = 30'000;

  static UploadManager& instance() { return vexil::singleton<UploadManager>::instance(); }

  explicit UploadManager(int timeoutMs = kTimeoutMs);
  ~UploadManager() override;
  UploadManager(const UploadManager&) = delete;
  UploadManager& operator=(const UploadManager&) = delete;

  // Starts an upload of `path` with the current session's values made when the connection is
  // up. 0 when the connection was started, -1 when the path is empty or the file cannot be
  // opened, otherwise the session's connect result. An upload under way is abandoned first.
  int upload(const std::string& path);
  // The same with fixed form values and a text sent after the file's bytes inside the log part
  // (the monitor's dump).
  int upload(const std::string& path, const net::UploadForm& form, const std::string& trailer);

  // Fails the upload when nothing has happened for the time-out; the caller's timer calls it.
  void CheckTimeout();

  int state() const { return state_; }
  int progress() const { return progress_; }
  bool busy() const;
  std::string answerText() const;

  // IoSessionEvent
  void onIoError(int sessionId, int errorCode, const std::string& message) override;
  void onConnected(int sessionId) override;
  void onHeaderReceived(int sessionId) override;
  void onDisconnected(int sessionId) override;
  void onSent(int sessionId, std::size_t bytes) override;
  void onReceived(int sessionId, const std::uint8_t* data, std::size_t length) override;

private:
  using Clock = std::chrono::steady_clock;
  int start(const std::string& path, std::optional<net::UploadForm> form, std::string trailer);
  // Ends the upload with `state` (kept when 0); releases `lock` and closes the session.
  void end(std::unique_lock<std::mutex>& lock, int state);
  void closeFile();

  const int timeoutMs_;
  HTTPSession session_;
  std::atomic<int> state_{Idle};
  std::atomic<int> progress_{0};

  mutable std::mutex mutex_;
  std::string path_;  // empty when idle
  std::FILE* file_ = nullptr;
  std::optional<net::UploadForm> fixedForm_;
  std::string trailer_;
  std::int64_t fileSize_ = 0;
  std::int64_t total_ = 0;
  std::int64_t sent_ = 0;
  std::int64_t fileSent_ = 0;  // file bytes handed to the session
  std::string head_, prefix_, suffix_;
  std::int64_t answerLength_ = 0;
  std::int64_t received_ = 0;
  std::string answer_;
  Clock::time_point lastActivity_{};
};
