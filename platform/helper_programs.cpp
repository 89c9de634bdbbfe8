/*
 * Finds companion programs and files by trying the side-by-side path first, then the helper folder
 * and then the binary folder relative to the caller's folder. A predicate decides whether an
 * executable or a readable regular file counts. Paths found through a relative folder are
 * canonicalised, and when nothing is found the side-by-side path comes back unchanged.
 */
#include "platform/helper_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "/usr/bin/../lib/zemyo-music/x" becomes "/usr/lib/zemyo-music/x": logs and the folder a
// program runs in read as the user expects.
std::string resolved(const std::string& path) {
  char buf[PATH_MAX];
  // When realpath fails, the path is returned exactly as it was built.
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

bool isReadableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

template <typename Usable>
std::string findSibling(const std::string& programDir, const std::string& name, Usable usable) {
  const std::string beside = programDir + name;
  if (usable(beside)) return beside;
  // Example: programDir "/usr/bin/" and name "monitor" try "/usr/bin/../lib/zemyo-music/monitor",
  // which resolves to "/usr/lib/zemyo-music/monitor".
  for (const char* folder : {kHelperFolderFromBin, kBinFolderFromHelpers}) {
    const std::string candidate = programDir + folder + name;
    if (usable(candidate)) return resolved(candidate);
  }
  return beside;
}

}  // namespace

std::string siblingProgram(const std::string& programDir, const std::string& name) {
  return findSibling(programDir, name, isExecutableFile);
}

std::string siblingFile(const std::string& programDir, const std::string& name) {
  return findSibling(programDir, name, isReadableFile);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A path with no slash yields "./".
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace platform
