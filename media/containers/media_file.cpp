/*
 * Implements MediaFile over either a stdio file or an owned copy of bytes, with one cursor pos_
 * and one size_ shared by both sources. Each open starts with close, so only one source is active
 * at a time.
 */
#include "media/containers/media_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace media {

bool MediaFile::openPath(const std::string& path) {
  close();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st {};
  // Non-regular files such as directories or devices are refused; the size is taken once, from
  // fstat.
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  file_.reset(f);
  size_ = st.st_size;
  pos_ = 0;
  return true;
}

void MediaFile::openMemory(std::span<const std::uint8_t> bytes) {
  close();
  memory_.assign(bytes.begin(), bytes.end());
  memoryOpen_ = true;
  size_ = static_cast<std::int64_t>(memory_.size());
  pos_ = 0;
}

void MediaFile::close() {
  file_.reset();
  memory_.clear();
  memory_.shrink_to_fit();
  memoryOpen_ = false;
  size_ = pos_ = 0;
}

bool MediaFile::seek(std::int64_t pos) {
  if (!isOpen() || pos < 0 || pos > size_) return false;
  pos_ = pos;
  return true;
}

// The request is cut to the bytes left. File reads seek to pos_ every time, so the stdio position
// never has to track the cursor, and a short fread advances the cursor only by the bytes that
// arrived.
std::size_t MediaFile::read(void* buffer, std::size_t count) {
  if (!isOpen() || count == 0) return 0;
  std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), remaining()));
  if (n == 0) return 0;
  if (memoryOpen_) {
    std::memcpy(buffer, memory_.data() + pos_, n);
  } else {
    if (::fseeko(file_.get(), pos_, SEEK_SET) != 0) return 0;
    n = std::fread(buffer, 1, n, file_.get());
  }
  pos_ += static_cast<std::int64_t>(n);
  return n;
}

// The count is checked against remaining() before allocating, so a huge size taken from the data
// allocates nothing; after a short read the cursor returns to where it was.
std::vector<std::uint8_t> MediaFile::readBytes(std::size_t count) {
  if (static_cast<std::int64_t>(count) > remaining()) return {};
  std::vector<std::uint8_t> out(count);
  std::int64_t start = pos_;
  if (!readExact(out.data(), count)) {
    seek(start);
    return {};
  }
  return out;
}

}  // namespace media
