/*
 * Wraps a POSIX shared-memory object whose system name carries the user id and a hash of the
 * runtime folder. createOrOpen and open build that name and hand the descriptor to map. map checks
 * ownership, grows the object if needed, maps it and closes the descriptor. close unmaps, and it
 * also unlinks the name when this object created or adopted it.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "vexil/log.h"
#include "vexil/xdg.h"

namespace platform {

std::string SharedMemory::systemName(const std::string& name) {
  // The user's runtime folder is what every program of one login session shares: its hash in the
  // name keeps two sessions (and tests with private runtime folders) apart.
  std::uint32_t hash = 2166136261u;
  // A 32-bit FNV-1a hash: with name "panel" and uid 1000, the result is "/panel.1000." followed by
  // eight hex digits.
  for (unsigned char c : vexil::xdg::runtimeDir()) hash = (hash ^ c) * 16777619u;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", hash);
  return "/" + name + "." + std::to_string(::getuid()) + "." + suffix;
}

SharedMemory::~SharedMemory() { close(); }

// Move-assigning into freshly default-initialised members leaves the source with no mapping, so
// its destructor does nothing.
SharedMemory::SharedMemory(SharedMemory&& o) noexcept { *this = std::move(o); }

SharedMemory& SharedMemory::operator=(SharedMemory&& o) noexcept {
  if (this != &o) {
    close();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    systemName_ = std::move(o.systemName_);
    created_ = std::exchange(o.created_, false);
    removeOnClose_ = std::exchange(o.removeOnClose_, false);
  }
  return *this;
}

bool SharedMemory::map(int fd, size_t size) {
  // Another user could have made an object of this name first: never use a block we do not own.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
    vexil::log("SharedMemory %s is not owned by this user", systemName_.c_str());
    ::close(fd);
    return false;
  }
  // Growing with ftruncate fills the new bytes with zeros; a larger existing object is mapped only
  // up to size.
  if (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return false;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return false;
  data_ = p;
  size_ = size;
  return true;
}

bool SharedMemory::createOrOpen(const std::string& name, size_t size) {
  close();
  systemName_ = systemName(name);
  // O_EXCL tells a new object apart from an existing one, which is then opened without it.
  int fd = ::shm_open(systemName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    created_ = true;
  } else if (errno == EEXIST) {
    fd = ::shm_open(systemName_.c_str(), O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    vexil::log("SharedMemory cannot create %s (%d)", systemName_.c_str(), errno);
    return false;
  }
  if (!map(fd, size)) {
    // On failure, only a name that this call created is removed.
    if (created_) ::shm_unlink(systemName_.c_str());
    created_ = false;
    return false;
  }
  return true;
}

bool SharedMemory::open(const std::string& name, size_t size) {
  close();
  systemName_ = systemName(name);
  int fd = ::shm_open(systemName_.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // open never grows the object: one smaller than size is refused.
  if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size) {
    ::close(fd);
    return false;
  }
  return map(fd, size);
}

void SharedMemory::close() {
  if (data_) ::munmap(data_, size_);
  if (data_ && (created_ || removeOnClose_)) ::shm_unlink(systemName_.c_str());
  data_ = nullptr;
  size_ = 0;
  created_ = false;
  removeOnClose_ = false;
}

}  // namespace platform
