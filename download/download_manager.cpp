#include "download/download_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "download/download_requests.h"
#include "download/file_naming.h"
#include "net/request_head.h"
#include "net/url.h"
#include "settings/global.h"
#include "vexil/log.h"

namespace {

std::atomic<unsigned> gTempCounter{0};

std::string temporaryName() {
  return ".zemyo-download-" + std::to_string(::getpid()) + "-" + std::to_string(++gTempCounter) + ".part";
}

// Creates `name` under the open folder `parent` (one level) and opens it without following a
// link, so a planted link cannot move the download elsewhere.
int openSubFolder(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool nameTaken(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

DownloadManager::DownloadManager(int timeoutMs) : timeoutMs_(timeoutMs), session_(1, false, this) {}

DownloadManager::~DownloadManager() { StopDownload(); }

std::shared_ptr<DownloadItem> DownloadManager::currentItem() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::string DownloadManager::lastFolder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

void DownloadManager::closeFile(bool keep) {
  if (fileFd_ >= 0) ::close(fileFd_);
  fileFd_ = -1;
  if (!keep && dirFd_ >= 0 && !tempName_.empty()) ::unlinkat(dirFd_, tempName_.c_str(), 0);
  tempName_.clear();
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
}

bool DownloadManager::publishFile() {
  if (::fsync(fileFd_) != 0) vexil::log("DownloadManager cannot flush %s (%d)", finalName_.c_str(), errno);
  // Never replace a file the member already has: the first free numbered name is taken.
  for (int n = 0; n < 100; ++n) {
    const std::string name = numberedName(finalName_, n);
    if (::renameat2(dirFd_, tempName_.c_str(), dirFd_, name.c_str(), RENAME_NOREPLACE) == 0) {
      vexil::log("DownloadManager saved %s/%s", folder_.c_str(), name.c_str());
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (::linkat(dirFd_, tempName_.c_str(), dirFd_, name.c_str(), 0) == 0) {
      ::unlinkat(dirFd_, tempName_.c_str(), 0);
      vexil::log("DownloadManager saved %s/%s", folder_.c_str(), name.c_str());
      return true;
    }
    if (errno != EEXIST) break;
  }
  vexil::log("DownloadManager cannot save %s (%d)", finalName_.c_str(), errno);
  return false;
}

bool DownloadManager::openTarget(DownloadItem& item, const std::string& folder) {
  // The download folder itself is the member's choice, links allowed; it is made with the
  // folders above it where they are missing (the default one sits in a music folder that a
  // fresh account may not have yet).
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    vexil::log("DownloadManager cannot create %s (%d)", folder.c_str(), made.value());
    return false;
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  std::string where = folder;
  if (!item.subFolder.empty()) {
    const int sub = openSubFolder(dir, item.subFolder);
    ::close(dir);
    if (sub < 0) {
      vexil::log("DownloadManager cannot create %s/%s (%d)", folder.c_str(), item.subFolder.c_str(), errno);
      return false;
    }
    dir = sub;
    where += "/" + item.subFolder;
  }
  const std::string temp = temporaryName();
  const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    vexil::log("DownloadManager cannot create a file in %s (%d)", where.c_str(), errno);
    ::close(dir);
    return false;
  }
  // The list shows the name the file will have: a taken name is numbered now already.
  std::string name = item.fileName;
  for (int n = 1; n < 100 && nameTaken(dir, name); ++n) name = numberedName(item.fileName, n);

  std::lock_guard lock(mutex_);
  closeFile(false);
  dirFd_ = dir;
  fileFd_ = fd;
  tempName_ = temp;
  folder_ = where;
  finalName_ = name;
  return true;
}

int DownloadManager::StartDownload(std::shared_ptr<DownloadItem> item) {
  if (!item) return -1;
  if (currentItem()) StopDownload();
  {
    std::lock_guard lock(mutex_);
    current_ = item;
    lastActivity_ = Clock::now();
  }

  const FileInformationResult info = requestFileInformation(*item);
  if (!info.ok) return -1;
  const ComposedName composed = composeFileName(item->songName, info.info, NamingOptions::fromSettings());
  item->fileName = composed.fileName;
  item->subFolder = composed.subFolder;
  item->downloadUrl = info.info.downloadUrl;
  if (item->downloadUrl.empty()) return -1;
  const auto url = net::parseUrl(item->downloadUrl);
  if (!url) {
    vexil::log("DownloadManager::StartDownload unusable address [%s]", item->downloadUrl.c_str());
    return -1;
  }
  if (!openTarget(*item, Global::instance().downloadFolder_)) return -1;
  {
    std::lock_guard lock(mutex_);
    item->fileName = finalName_;
    if (current_ != item) {  // stopped meanwhile
      closeFile(false);
      return -1;
    }
    contentLength_ = -1;
    received_ = 0;
    requestHead_ = net::RequestHead::download(url->pathAndQuery, url->host, url->port).text();
    lastActivity_ = Clock::now();
  }
  std::lock_guard sessionLock(sessionMutex_);
  {
    std::lock_guard lock(mutex_);
    currentAttempt_ = ++attempt_;
  }
  // The address is a ticket to the member's file: only the song is named in the log.
  vexil::log("DownloadManager::StartDownload %s", item->songId.c_str());
  int result = session_.connect(url->host, url->port, url->tls, true);
  if (result != 0) {
    {
      std::lock_guard lock(mutex_);
      lastActivity_ = Clock::now();
    }
    result = session_.connect(url->host, url->port, url->tls, true);
  }
  return result;
}

void DownloadManager::finish(std::unique_lock<std::mutex>& lock, std::int32_t state, bool close) {
  if (current_ && state != 0) current_->state = state;
  closeFile(false);
  current_.reset();
  transferActive_ = false;
  contentLength_ = -1;
  received_ = 0;
  const std::uint64_t attempt = currentAttempt_;
  lock.unlock();
  if (close) closeSession(attempt);
}

void DownloadManager::closeSession(std::uint64_t attempt) {
  std::lock_guard lock(sessionMutex_);
  if (attempt == attempt_) session_.close();
}

void DownloadManager::CheckTimeout() {
  std::unique_lock lock(mutex_);
  if (!current_) return;
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_).count();
  if (idle <= timeoutMs_) return;
  finish(lock, DownloadItem::Failed, true);
  vexil::log("DownloadManager::Timeout");
}

void DownloadManager::StopDownload() {
  std::unique_lock lock(mutex_);
  if (!current_) return;
  // A finished file has already been renamed; only a partial one is removed.
  finish(lock, 0, true);
}

void DownloadManager::onIoError(int, int errorCode, const std::string& message) {
  vexil::log("DownloadManager::onIoError[%d][%s]", errorCode, message.c_str());
  std::unique_lock lock(mutex_);
  if (!transferActive_) return;
  // Every error ends the item, not only the end of the stream and a reset: the socket closes
  // itself after any error, and an item merely forgotten would be started again at once against
  // the same fault, without end.
  finish(lock, DownloadItem::Failed, true);
}

void DownloadManager::onConnected(int) {
  std::string head;
  {
    std::lock_guard lock(mutex_);
    if (!current_ || fileFd_ < 0 || transferActive_) return;
    transferActive_ = true;
    lastActivity_ = Clock::now();
    head = requestHead_;
  }
  session_.send(head.data(), head.size());
}

void DownloadManager::onHeaderReceived(int) {
  std::unique_lock lock(mutex_);
  if (!transferActive_) return;
  lastActivity_ = Clock::now();
  const std::string status = session_.responseCode();
  if (status != "200") {
    vexil::log("DownloadManager::onHeaderReceived status[%s]", status.c_str());
    finish(lock, DownloadItem::Failed, true);
    return;
  }
  contentLength_ = session_.contentLength_;
  if (contentLength_ > kMaxFileBytes) {
    vexil::log("DownloadManager::onHeaderReceived length %lld too large", static_cast<long long>(contentLength_));
    finish(lock, DownloadItem::Failed, true);
    return;
  }
  if (contentLength_ == 0) {
    // Without a length the end of the file cannot be told: the attempt ends, the item waits for
    // another start, a few times at most.
    const bool giveUp = ++current_->restarts >= kMaxRestarts;
    vexil::log("DownloadManager::onHeaderReceived no length%s", giveUp ? ", given up" : "");
    finish(lock, giveUp ? DownloadItem::Failed : 0, true);
    return;
  }
  current_->state = DownloadItem::Downloading;
}

void DownloadManager::onDisconnected(int) {
  std::unique_lock lock(mutex_);
  if (!transferActive_) return;
  // Closed without an error before the end: the item keeps its state and is started again
  // from the beginning, a few times at most.
  const bool giveUp = ++current_->restarts >= kMaxRestarts;
  vexil::log("DownloadManager::onDisconnected before the end%s", giveUp ? ", given up" : "");
  finish(lock, giveUp ? DownloadItem::Failed : 0, false);
}

void DownloadManager::onSent(int, std::size_t) {
  std::lock_guard lock(mutex_);
  if (transferActive_) lastActivity_ = Clock::now();
}

void DownloadManager::onReceived(int, const std::uint8_t* data, std::size_t length) {
  std::unique_lock lock(mutex_);
  if (!transferActive_ || fileFd_ < 0 || contentLength_ <= 0) return;
  lastActivity_ = Clock::now();
  // Bytes past the announced length are not part of the file.
  const std::int64_t room = contentLength_ - received_;
  std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(length)));
  std::size_t written = 0;
  while (written < take) {
    const ssize_t n = ::write(fileFd_, data + written, take - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      vexil::log("DownloadManager::onReceived cannot write %s (%d)", finalName_.c_str(), errno);
      finish(lock, DownloadItem::Failed, true);
      return;
    }
    written += static_cast<std::size_t>(n);
  }
  received_ += static_cast<std::int64_t>(take);
  // 100 % only once the file is saved: the window's tick counts a batch finished at 100 %.
  const auto percent = static_cast<std::int32_t>(static_cast<double>(received_) * 100.0 / static_cast<double>(contentLength_));
  current_->progress = std::min(percent, 99);
  if (received_ < contentLength_) return;
  const bool saved = publishFile();
  if (saved) {
    tempName_.clear();
    current_->state = DownloadItem::Done;
    current_->progress = 100;
  }
  finish(lock, saved ? DownloadItem::Done : DownloadItem::Failed, true);
}
