/*
 * Copies staged files beside their targets under a temporary suffix, keeps each existing target as
 * a hard link under a second suffix, then renames the copies over the targets and finally deletes
 * the kept links. installFiles records one Step per target, so its undo lambda can walk them
 * backwards and restore whatever state each one reached. copyFile, makeParentFolders and
 * syncFolder are the low-level pieces it drives. makeStagingFolder and removeTree create and
 * delete the folder the files are read from, and programFolderWritable is a separate pre-check.
 */
#include "app/update/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace update {

namespace {

constexpr const char* kNewSuffix = ".zemyo-new";
constexpr const char* kOldSuffix = ".zemyo-old";

std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool copyFile(const std::string& from, const std::string& to, std::string& error) {
  // O_NOFOLLOW makes the open fail when the staged path is a symbolic link, and the fstat check
  // below refuses anything but a regular file.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) {
    error = errnoText("open " + from);
    return false;
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    error = from + " is not a file";
    return false;
  }
  ::unlink(to.c_str());  // a leftover of an interrupted install
  // O_EXCL together with the unlink above means the copy is always a freshly created file; the
  // mode keeps the owner's bits and read/execute for others, but drops group/other write and any
  // setuid, setgid or sticky bit.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0755);
  if (out < 0) {
    ::close(in);
    error = errnoText("create " + to);
    return false;
  }
  char buf[64 * 1024];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) ok = false;
    if (n <= 0) break;
    // write may take fewer bytes than asked, so the inner loop resends the rest; a zero or
    // negative return ends the copy as a failure.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
    if (!ok) break;
  }
  // The new file's bytes are on disk before any rename can make it the program.
  if (ok && ::fsync(out) != 0) ok = false;
  if (!ok) error = errnoText("write " + to);
  ::close(in);
  ::close(out);
  // A failed copy leaves no partial file behind.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Creates each folder named by a prefix of relative that ends at a '/', so "lib/a/b.so" makes
// root+"lib" and then root+"lib/a"; root must end in '/'. The lstat refuses a prefix that exists
// as a link or a file instead of a real folder.
bool makeParentFolders(const std::string& root, const std::string& relative) {
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    const std::string dir = root + relative.substr(0, slash);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

// Flushes the folder's entries so the renames survive a crash; errors are ignored.
void syncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

bool programFolderWritable(const std::string& programDir) {
  return ::access(programDir.c_str(), W_OK | X_OK) == 0;
}

InstallResult installFiles(const std::string& stagingDir, const std::vector<std::string>& files,
                           const std::string& targetDirIn) {
  InstallResult r;
  const std::string staging = withSlash(stagingDir);
  const std::string target = withSlash(targetDirIn);
  struct Step {
    std::string path;     // the target
    bool hadOld = false;  // an old file was kept as path + kOldSuffix
    bool replaced = false;
  };
  std::vector<Step> steps;
  steps.reserve(files.size());

  // Walks the steps newest first. A replaced target gets its kept link renamed back, or is deleted
  // when it had none. An unreplaced target only loses its kept link, and every leftover copy is
  // deleted.
  auto undo = [&] {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (it->replaced) {
        if (it->hadOld)
          ::rename((it->path + kOldSuffix).c_str(), it->path.c_str());
        else
          ::unlink(it->path.c_str());
      } else if (it->hadOld) {
        ::unlink((it->path + kOldSuffix).c_str());
      }
      ::unlink((it->path + kNewSuffix).c_str());
    }
  };

  // 1. Every new file beside its target, whole and synced; the old ones kept as links.
  for (const auto& rel : files) {
    Step step{target + rel};
    if (!makeParentFolders(target, rel)) {
      r.error = "cannot make the folder of " + step.path;
      undo();
      return r;
    }
    struct stat st {};
    if (::lstat(step.path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        r.error = step.path + " is not a file";
        undo();
        return r;
      }
      ::unlink((step.path + kOldSuffix).c_str());
      if (::link(step.path.c_str(), (step.path + kOldSuffix).c_str()) != 0) {
        r.error = errnoText("keep " + step.path);
        undo();
        return r;
      }
      step.hadOld = true;
    }
    // Pushed before the copy, so undo reaches this target's kept link and copy even when copyFile
    // fails.
    steps.push_back(step);
    if (!copyFile(staging + rel, step.path + kNewSuffix, r.error)) {
      undo();
      return r;
    }
  }
  // 2. The renames: each target is the old or the new file at every moment.
  for (auto& step : steps) {
    // The copy lies in the same folder as the target, so the rename swaps the target in one step.
    if (::rename((step.path + kNewSuffix).c_str(), step.path.c_str()) != 0) {
      r.error = errnoText("replace " + step.path);
      undo();
      return r;
    }
    step.replaced = true;
  }
  syncFolder(target);
  // 3. The old files go only once every new one is in place.
  for (const auto& step : steps)
    if (step.hadOld) ::unlink((step.path + kOldSuffix).c_str());
  r.ok = true;
  return r;
}

void removeTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);  // removes links themselves, never what they name
}

std::string makeStagingFolder(const std::string& parent, const std::string& prefix) {
  std::string tmpl = withSlash(parent) + prefix + "XXXXXX";
  if (!::mkdtemp(tmpl.data())) return {};
  return tmpl;
}

}  // namespace update
