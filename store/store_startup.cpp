#include "store/store_startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/cppsqlite3_db.h"
#include "store/store_template.h"
#include "vexil/log.h"
#include "vexil/xdg.h"

namespace store {

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string errorText(int err) {
  std::string text = std::strerror(err);
  if (text.size() > 512) text.resize(512);
  return text;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Moves the broken file aside as "<file>.bak" (replacing an older copy). Its rollback journal,
// when a write was cut short, goes with it: left beside a fresh template it would be played back
// into the template on the next open and damage it.
void keepBrokenCopy(const std::string& path) {
  const std::string bak = path + ".bak";
  ::unlink(bak.c_str());
  ::unlink((bak + "-journal").c_str());
  if (::rename(path.c_str(), bak.c_str()) == 0) ::chmod(bak.c_str(), 0600);
  if (exists(path + "-journal")) ::rename((path + "-journal").c_str(), (bak + "-journal").c_str());
}

enum class WriteResult { Ok, CannotCreate, CannotWrite };

// Writes the template beside the target and moves it into place, so a start cut short never
// leaves half a template under the real name.
WriteResult writeTemplate(const std::string& path, std::string& error) {
  const auto& bytes = templateBytes();
  const std::string tmp = path + ".new";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errorText(errno);
    return WriteResult::CannotCreate;
  }
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    ::unlink((path + "-journal").c_str());  // never play an old journal into the new file
    if (::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  }
  if (err != 0) {
    ::unlink(tmp.c_str());
    error = errorText(err);
    return WriteResult::CannotWrite;
  }
  return WriteResult::Ok;
}

}  // namespace

bool openOrRecover(CppSQLite3DB& db, const std::string& path, const MessageSink& showMessage) {
  const std::string folder = folderOf(path);
  if (!folder.empty() && vexil::xdg::makeDirs(folder, 0700)) ::chmod(folder.c_str(), 0700);

  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    if (db.initialize(path)) return true;
    keepBrokenCopy(path);
  }

  const char* failure = nullptr;
  std::string error;
  switch (writeTemplate(path, error)) {
    case WriteResult::CannotCreate:
      vexil::log("can not open recover file(%s)", error.c_str());
      failure = "can not recover data file";
      break;
    case WriteResult::CannotWrite:
      vexil::log("can not write to recover file(%s)", error.c_str());
      failure = "can not recover data file";
      break;
    case WriteResult::Ok:
      if (db.initialize(path)) {
        vexil::log("data file recovered.");
        return true;
      }
      failure = "recovered data file can not loaded";
      break;
  }
  if (showMessage) showMessage(kDataModuleBrokenMessage);
  vexil::log("%s", failure);
  return false;
}

}  // namespace store
