#include "app/update/update_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <memory>

namespace update {

namespace {

struct UnzClose {
  void operator()(void* z) const { unzClose(static_cast<unzFile>(z)); }
};
using Zip = std::unique_ptr<void, UnzClose>;

struct Entry {
  std::string name;
  std::uint64_t size = 0;
  bool directory = false;
  mode_t mode = 0644;
};

// Made on a Unix system: the file type and permissions sit in the high half of the external
// attributes.
constexpr unsigned kMadeOnUnix = 3;

bool makeParents(const std::string& root, const std::string& relative) {
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    const std::string dir = root + "/" + relative.substr(0, slash);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // Only folders this unpacking made (or the staging folder's own) are walked into.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

const char* archiveStatusName(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::Ok:
      return "ok";
    case ArchiveStatus::CannotOpen:
      return "not a readable archive";
    case ArchiveStatus::UnsafeEntry:
      return "unsafe entry";
    case ArchiveStatus::TooLarge:
      return "too large";
    case ArchiveStatus::Damaged:
      return "damaged entry";
    case ArchiveStatus::CannotWrite:
      return "cannot write";
  }
  return "?";
}

const char* unsafeEntryName(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name[0] == '/') return "absolute path";
  if (name.find('\\') != std::string::npos) return "backslash in name";
  if (name.size() >= 2 && name[1] == ':') return "drive letter";
  if (name.find('\0') != std::string::npos) return "NUL in name";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return "leaves the folder";
    // Empty parts are allowed only as the trailing slash of a folder entry.
    if ((part.empty() && end != name.size()) || part == ".") return "empty or dot part";
    start = end + 1;
  }
  return nullptr;
}

ArchiveResult extractArchive(const std::string& zipPath, const std::string& stagingDir,
                             const ArchiveLimits& limits) {
  ArchiveResult result;
  Zip zip(unzOpen64(zipPath.c_str()));
  if (!zip) {
    result.status = ArchiveStatus::CannotOpen;
    return result;
  }
  unzFile z = static_cast<unzFile>(zip.get());

  // First pass: every entry is judged before a single byte is written.
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  for (int rc = unzGoToFirstFile(z); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(z)) {
    if (rc != UNZ_OK) {
      result.status = ArchiveStatus::CannotOpen;
      return result;
    }
    if (entries.size() >= limits.maxEntries) {
      result.status = ArchiveStatus::TooLarge;
      return result;
    }
    unz_file_info64 info{};
    std::string name(limits.maxNameBytes + 1, '\0');
    if (unzGetCurrentFileInfo64(z, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename > limits.maxNameBytes) {
      result.status =
          info.size_filename > limits.maxNameBytes ? ArchiveStatus::UnsafeEntry : ArchiveStatus::CannotOpen;
      return result;
    }
    name.resize(info.size_filename);
    Entry e;
    e.name = name;
    e.size = info.uncompressed_size;
    if (const char* why = unsafeEntryName(name)) {
      result.status = ArchiveStatus::UnsafeEntry;
      result.entry = name + " (" + why + ")";
      return result;
    }
    e.directory = name.back() == '/';
    if ((info.version >> 8) == kMadeOnUnix) {
      const mode_t mode = static_cast<mode_t>(info.external_fa >> 16);
      const mode_t type = mode & S_IFMT;
      if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        result.status = ArchiveStatus::UnsafeEntry;
        result.entry = name + (type == S_IFLNK ? " (link)" : " (special file)");
        return result;
      }
      if (type == S_IFDIR) e.directory = true;
      // Permissions only: no set-id bits, nothing writable by others.
      if (!e.directory && (mode & 0777)) e.mode = (mode & 0755) | 0600;
    }
    total += e.size;
    if (e.size > limits.maxTotalBytes || total > limits.maxTotalBytes) {
      result.status = ArchiveStatus::TooLarge;
      result.entry = name;
      return result;
    }
    entries.push_back(std::move(e));
  }

  // Second pass: unpack in the same order; each file must give exactly its declared bytes with
  // a matching checksum.
  std::vector<char> buffer(64 * 1024);
  size_t index = 0;
  for (int rc = unzGoToFirstFile(z); rc == UNZ_OK && index < entries.size();
       rc = unzGoToNextFile(z), ++index) {
    const Entry& e = entries[index];
    if (e.directory) {
      std::string dir = e.name;
      while (!dir.empty() && dir.back() == '/') dir.pop_back();
      if (!makeParents(stagingDir, dir + "/")) {
        result.status = ArchiveStatus::CannotWrite;
        result.entry = e.name;
        return result;
      }
      continue;
    }
    if (!makeParents(stagingDir, e.name)) {
      result.status = ArchiveStatus::CannotWrite;
      result.entry = e.name;
      return result;
    }
    const std::string path = stagingDir + "/" + e.name;
    // O_EXCL: two entries of one name (or a name a folder entry already took) stop the unpacking
    // instead of one silently replacing the other.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, e.mode);
    if (fd < 0) {
      result.status = errno == EEXIST ? ArchiveStatus::UnsafeEntry : ArchiveStatus::CannotWrite;
      result.entry = e.name + (errno == EEXIST ? " (twice)" : "");
      return result;
    }
    bool ok = unzOpenCurrentFile(z) == UNZ_OK;
    std::uint64_t written = 0;
    while (ok) {
      const int n = unzReadCurrentFile(z, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n < 0) ok = false;
      if (n <= 0) break;
      written += static_cast<std::uint64_t>(n);
      if (written > e.size) {
        ok = false;  // more than declared: the limits were judged on the declared size
        break;
      }
      for (size_t done = 0; ok && done < static_cast<size_t>(n);) {
        const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n) - done);
        if (w <= 0) {
          ::close(fd);
          unzCloseCurrentFile(z);
          result.status = ArchiveStatus::CannotWrite;
          result.entry = e.name;
          return result;
        }
        done += static_cast<size_t>(w);
      }
    }
    // Closing checks the checksum of a fully read entry.
    const int closed = unzCloseCurrentFile(z);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || closed != UNZ_OK || written != e.size) {
      result.status = ArchiveStatus::Damaged;
      result.entry = e.name;
      return result;
    }
    if (!synced) {
      result.status = ArchiveStatus::CannotWrite;
      result.entry = e.name;
      return result;
    }
    result.files.push_back(e.name);
  }
  return result;
}

}  // namespace update
