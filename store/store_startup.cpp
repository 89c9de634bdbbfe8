#include "store/store_startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/cppsqlite3_db.h"
#include "store/store_salvage.h"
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

// Moves `from` (and its rollback journal, when there is one) to `to`.
bool moveWithJournal(const std::string& from, const std::string& to) {
  ::unlink((to + "-journal").c_str());
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  if (exists(from + "-journal")) ::rename((from + "-journal").c_str(), (to + "-journal").c_str());
  return true;
}

// Moves the broken file aside as "<file>.bak". Copies kept from earlier recoveries move on one
// number ("<file>.bak" → "<file>.bak.1" ...); the oldest beyond kBrokenCopiesKept goes. Its
// rollback journal, when a write was cut short, goes with it: left beside a fresh template it
// would be played back into the template on the next open and damage it. False when the file
// could not be moved: then nothing may be written in its place.
bool keepBrokenCopy(const std::string& path) {
  const std::string bak = path + ".bak";
  const auto numbered = [&](int n) { return n == 0 ? bak : bak + "." + std::to_string(n); };
  ::unlink(numbered(kBrokenCopiesKept - 1).c_str());
  ::unlink((numbered(kBrokenCopiesKept - 1) + "-journal").c_str());
  for (int n = kBrokenCopiesKept - 2; n >= 0; --n) {
    if (exists(numbered(n))) moveWithJournal(numbered(n), numbered(n + 1));
  }
  if (!moveWithJournal(path, bak)) {
    vexil::log("can not keep broken data file(%s)", errorText(errno).c_str());
    return false;
  }
  ::chmod(bak.c_str(), 0600);
  return true;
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

  bool damaged = false;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    if (db.initialize(path)) return true;
    if (db.openTrouble_ == CppSQLite3DB::OpenTrouble::Busy) {
      // Another program holds the file past the busy time-out. The file itself is fine: it is
      // left exactly as it is, and this start ends.
      vexil::log("DB initialize, data file busy: another program holds it");
      if (showMessage) showMessage(kDataFileBusyMessage);
      return false;
    }
    damaged = db.openTrouble_ == CppSQLite3DB::OpenTrouble::Damaged;
    if (!keepBrokenCopy(path)) {
      if (showMessage) showMessage(kDataModuleBrokenMessage);
      vexil::log("can not recover data file");
      return false;
    }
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
      if (damaged) {
        const int rows = salvageRows(path + ".bak", path);
        vexil::log("data file salvaged: %d rows", rows);
      }
      if (db.initialize(path)) {
        vexil::log("data file recovered.");
        if (damaged && showMessage) showMessage(kDataFileSalvagedMessage);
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
