/*
 * Stores single typed values in one text file, one line per value, keyed by root, key path and
 * value name. Each readRaw, writeRaw or remove takes the in-process mutex, then the cross-process
 * lock file. It reads the whole file into a map, then for a change writes the whole map to a
 * temporary file and renames it over the store. registry_string and registry_int read and write
 * through this with the types 's' and 'd'.
 */
#include "vexil/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "vexil/xdg.h"

namespace vexil {
namespace {

std::mutex g_mutex;
std::string g_storeFile;

// One entry per line: root TAB key TAB name TAB type TAB data, with \\, \t and \n escaped.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      // A backslash before any other character yields that character, and a lone backslash at the
      // end is dropped.
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Entry {
  char type;
  std::string data;
};
using Store = std::map<std::string, Entry>;

std::string entryKey(registry_root root, const std::string& key, const std::string& name) {
  // Only the key and the name are escaped, so this text matches exactly what load finds before the
  // third tab of a saved line.
  return std::string(root == registry_root::current_user ? "HKCU" : "HKLM") + '\t' + escape(key) + '\t' +
         escape(name);
}

Store load(const std::string& file) {
  Store store;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // root, key, name, type, data
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
    size_t t4 = t3 == std::string::npos ? t3 : line.find('\t', t3 + 1);
    // The type must be exactly one character between the third and fourth tabs. Lines with fewer
    // tabs, or a longer type, are left out of the map, so the next save drops them from the file.
    if (t4 == std::string::npos || t4 != t3 + 2) continue;  // damaged line: skip it
    // A repeated key keeps the data of its last line.
    store[line.substr(0, t3)] = Entry{line[t3 + 1], unescape(line.substr(t4 + 1))};
  }
  return store;
}

bool save(const std::string& file, const Store& store) {
  std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    // Sorted map order makes the file contents depend only on the entries, not on the order they
    // were written.
    for (const auto& [k, e] : store) out << k << '\t' << e.type << '\t' << escape(e.data) << '\n';
    if (!out.flush()) return false;
  }
  // Writing to "<store>.tmp" and renaming means a reader sees either the old file or the new one,
  // never a half-written store.
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

// Holds an advisory lock on "<store>.lock" for a read-modify-write across processes.
class FileLock {
public:
  explicit FileLock(const std::string& file) {
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock is taken only if the file opened. It is released when the descriptor is closed in
    // the destructor.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

private:
  int fd_ = -1;
};

std::string storePath() {
  // A path set through setStoreFile replaces the XDG location, and the folder is then not created
  // here.
  if (!g_storeFile.empty()) return g_storeFile;
  std::string dir = xdg::configHome() + "/zemyo music";
  // The folder is created with mode 0700 on each lookup of the default path.
  xdg::makeDirs(dir, 0700);
  return dir + "/registry";
}

}  // namespace

registry_value::registry_value(registry_root root, const std::string& path) : root_(root) {
  size_t slash = path.rfind('\\');
  if (slash == std::string::npos) {
    valueName_ = path;
  } else {
    keyPath_ = path.substr(0, slash);
    valueName_ = path.substr(slash + 1);
  }
}

void registry_value::setStoreFile(std::string path) {
  std::lock_guard lock(g_mutex);
  g_storeFile = std::move(path);
}

std::string registry_value::storeFile() {
  std::lock_guard lock(g_mutex);
  return storePath();
}

std::optional<std::string> registry_value::readRaw(char& type) const {
  std::lock_guard lock(g_mutex);
  const std::string file = storePath();
  FileLock fl(file);
  Store store = load(file);
  auto it = store.find(entryKey(root_, keyPath_, valueName_));
  if (it == store.end()) return std::nullopt;
  type = it->second.type;
  return it->second.data;
}

bool registry_value::writeRaw(char type, const std::string& data) {
  std::lock_guard lock(g_mutex);
  const std::string file = storePath();
  FileLock fl(file);
  Store store = load(file);
  store[entryKey(root_, keyPath_, valueName_)] = Entry{type, data};
  return save(file, store);
}

bool registry_value::exists() const {
  char type = 0;
  return readRaw(type).has_value();
}

bool registry_value::remove() {
  std::lock_guard lock(g_mutex);
  const std::string file = storePath();
  FileLock fl(file);
  Store store = load(file);
  // Removing a value that is not there returns false without rewriting the file.
  if (store.erase(entryKey(root_, keyPath_, valueName_)) == 0) return false;
  return save(file, store);
}

std::string registry_string::read() const {
  char type = 0;
  auto v = readRaw(type);
  // A value of the other type reads as empty, the same as a missing one.
  return v && type == 's' ? *v : std::string();
}

bool registry_string::write(const std::string& text) { return writeRaw('s', text); }

std::optional<std::int32_t> registry_int::read() const {
  char type = 0;
  auto v = readRaw(type);
  if (!v || type != 'd') return std::nullopt;
  try {
    // The whole conversion sits in the try, so text that stol rejects, or a value out of long's
    // range, yields nullopt rather than an exception.
    return static_cast<std::int32_t>(std::stol(*v));
  } catch (...) {
    return std::nullopt;
  }
}

bool registry_int::write(std::int32_t value) { return writeRaw('d', std::to_string(value)); }

}  // namespace vexil
