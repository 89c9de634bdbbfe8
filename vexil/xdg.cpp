/*
 * Resolves the user's XDG folders from the environment, with the standard fallbacks under the home
 * folder. It also creates nested folders for callers.
 */
#include "vexil/xdg.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace vexil::xdg {
namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // The XDG rules say relative values are invalid and must be ignored.
  if (v && *v == '/') return v;
  return fallback;
}

}  // namespace

std::string home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  // Without HOME, the home folder comes from the password database, and it is empty if that has no
  // entry either.
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
  return {};
}

std::string configHome() { return envOr("XDG_CONFIG_HOME", home() + "/.config"); }
std::string dataHome() { return envOr("XDG_DATA_HOME", home() + "/.local/share"); }
std::string stateHome() { return envOr("XDG_STATE_HOME", home() + "/.local/state"); }
std::string cacheHome() { return envOr("XDG_CACHE_HOME", home() + "/.cache"); }

std::string runtimeDir() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (v && *v == '/') return v;
  // The uid in the name keeps each user's fallback runtime folder apart.
  std::string dir = "/tmp/zemyo-runtime-" + std::to_string(::getuid());
  makeDirs(dir, 0700);
  return dir;
}

std::string musicDir() {
  const std::string h = home();
  if (h.empty()) return {};
  std::ifstream in(configHome() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_MUSIC_DIR=";
    // Only lines beginning with XDG_MUSIC_DIR= are read. For example, "$HOME/Music" with home
    // /home/a becomes /home/a/Music after the quotes are removed.
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = h + v.substr(5);
    if (!v.empty() && v.front() == '/') return v;
  }
  return h + "/Music";
}

bool makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos+1 skips a leading slash, so "/a/b" creates "/a" and then "/a/b". A level
    // that already exists is not an error.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // The final stat confirms that the whole path is a folder, even when every mkdir reported
  // EEXIST.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vexil::xdg
