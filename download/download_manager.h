#pragma once
// Fetches one purchased song at a time from the file server into the download folder.
//
// A download is written to a hidden temporary file in the target folder and renamed to its
// final name only when every announced byte has arrived, so a file under the final name is
// always complete; a name already taken gets a number (" (1)") instead of being replaced. A
// download that fails or is stopped removes its temporary file.
//
// Threads: StartDownload, CheckTimeout and StopDownload run on the window's thread; the session
// events arrive on an I/O thread. mutex_ guards every field below it; it is never held while the
// session is closed, because a close reports onDisconnected on the closing thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "download/download_item.h"
#include "net/http_session.h"
#include "vexil/singleton.h"

class DownloadManager : public IoSessionEvent {
public:
  static constexpr int kTimeoutMs = 10'000;
  // Starts that end without a length, or with the connection closing without an error, before
  // the item is given up.
  static constexpr int kMaxRestarts = 3;
  // Largest file accepted (the transfer counts in 32-bit integers).
  static constexpr std::int64_t kMaxFileBytes = 0x7FFFFFFF;

  static DownloadManager& instance() { return vexil::singleton<DownloadManager>::instance(); }

  explicit DownloadManager(int timeoutMs = kTimeoutMs);
  ~DownloadManager() override;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // 0 when the connection to the file server was started; -1 when the file information could not
  // be had, there is no usable download address, or the target cannot be created; otherwise the
  // session's connect result. The item stays current in every case (see CheckTimeout).
  int StartDownload(std::shared_ptr<DownloadItem> item);
  // Ends the current download as failed when nothing has happened for the time-out.
  void CheckTimeout();
  // Abandons the current download and removes its partial file.
  void StopDownload();

  std::shared_ptr<DownloadItem> currentItem() const;
  // The folder the current or last download was saved in (for "open folder").
  std::string lastFolder() const;

  // IoSessionEvent
  void onIoError(int sessionId, int errorCode, const std::string& message) override;
  void onConnected(int sessionId) override;
  void onHeaderReceived(int sessionId) override;
  void onDisconnected(int sessionId) override;
  void onSent(int sessionId, std::size_t bytes) override;
  void onReceived(int sessionId, const std::uint8_t* data, std::size_t length) override;

private:
  using Clock = std::chrono::steady_clock;
  // Ends the current transfer with `state` (or keeps the item's state when 0). The caller holds
  // `lock`; it is released before the session is closed.
  void finish(std::unique_lock<std::mutex>& lock, std::int32_t state, bool closeSession);
  // Closes the temporary file; removes it unless `keep`. Caller holds mutex_.
  void closeFile(bool keep);
  // Renames the complete temporary file to the final name (or a numbered one). Caller holds mutex_.
  bool publishFile();
  bool openTarget(DownloadItem& item, const std::string& folder);

  // Closes the session when it still carries `attempt`: an event thread that ends an attempt must
  // not close the connection a newer start has made meanwhile.
  void closeSession(std::uint64_t attempt);

  const int timeoutMs_;
  HTTPSession session_;
  // Taken around the session's connect and close (never while mutex_ is held); attempt_ counts
  // the connections made.
  std::mutex sessionMutex_;
  std::uint64_t attempt_ = 0;

  mutable std::mutex mutex_;
  std::shared_ptr<DownloadItem> current_;
  std::string folder_;     // where the current file goes
  std::string finalName_;  // its name there
  std::string tempName_;   // the temporary file's name in the same folder
  int dirFd_ = -1;         // the target folder, held open so a rename cannot go elsewhere
  int fileFd_ = -1;
  std::string requestHead_;
  std::int64_t contentLength_ = -1;
  std::int64_t received_ = 0;
  std::uint64_t currentAttempt_ = 0;  // the attempt the current transfer belongs to
  // The current attempt's connection is up. Until then (and after the end) the session's events
  // are late ones of an earlier connection and are ignored: they must not end a start under way.
  bool transferActive_ = false;
  Clock::time_point lastActivity_{};
};
