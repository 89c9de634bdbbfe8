/*
 * Gives the decoder three ways to read encoded bytes at positions. FileSource shows a window of a
 * local file, with the window's start as position 0. ProcSource calls the caller's procedures and
 * seeks only when a read does not continue the previous one. PushSource first pulls bytes through
 * the read procedure while the stream is created, then waits on one mutex and condition variable
 * for pushed or lent bytes; abort, endData and the full announced length end that wait.
 */
#include "audio/soundlib/byte_source.h"

#include <algorithm>
#include <cstring>

namespace soundlib {

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

std::unique_ptr<FileSource> FileSource::open(const std::string& path, std::uint64_t offset,
                                             std::uint64_t length) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  const std::int64_t total = std::ftell(f);
  // An offset past the end fails; an offset equal to the file size gives an empty source.
  if (total < 0 || static_cast<std::uint64_t>(total) < offset) {
    std::fclose(f);
    return nullptr;
  }
  auto src = std::unique_ptr<FileSource>(new FileSource);
  src->file_ = f;
  src->base_ = offset;
  std::int64_t rest = total - static_cast<std::int64_t>(offset);
  // Length 0 means up to the file's end: with total 5000 and offset 1000, length 3000 gives 3000
  // and length 0 gives 4000.
  src->size_ = length ? std::min<std::int64_t>(rest, static_cast<std::int64_t>(length)) : rest;
  return src;
}

int FileSource::readAt(std::uint64_t offset, std::uint8_t* buffer, int size) {
  if (aborted_) return -1;
  if (static_cast<std::int64_t>(offset) >= size_) return 0;
  // With size_ 4000, offset 3900 and size 1024, only 100 bytes are read.
  size = static_cast<int>(std::min<std::int64_t>(size, size_ - static_cast<std::int64_t>(offset)));
  // Every read seeks, since the stdio position may be anywhere after the last one.
  if (std::fseek(file_, static_cast<long>(base_ + offset), SEEK_SET) != 0) return -1;
  size_t n = std::fread(buffer, 1, static_cast<size_t>(size), file_);
  return static_cast<int>(n);
}

ProcSource::ProcSource(const FileProcs& procs, void* user) : procs_(procs), user_(user) {
  size_ = procs_.length ? static_cast<std::int64_t>(procs_.length(user_)) : -1;
  // A length of 0 counts as unknown, like a missing length procedure.
  if (size_ == 0) size_ = -1;
}

ProcSource::~ProcSource() {
  if (procs_.close) procs_.close(user_);
}

int ProcSource::readAt(std::uint64_t offset, std::uint8_t* buffer, int size) {
  if (aborted_) return -1;
  // Sequential reads skip the seek; without a seek procedure any jump fails.
  if (offset != position_) {
    if (!procs_.seek || !procs_.seek(offset, user_)) return -1;
    position_ = offset;
  }
  std::uint32_t n = procs_.read ? procs_.read(buffer, static_cast<std::uint32_t>(size), user_) : 0;
  // The all-ones value is the read procedure's failure answer.
  if (n == 0xFFFFFFFFu) return -1;
  position_ += n;
  return static_cast<int>(n);
}

PushSource::PushSource(const FileProcs& procs, void* user) : procs_(procs), user_(user) {
  length_ = procs_.length ? static_cast<std::int64_t>(procs_.length(user_)) : -1;
  if (length_ <= 0) length_ = -1;
  // The whole song is kept; reserving its length up front avoids copying it while it arrives.
  if (length_ > 0 && length_ < (std::int64_t{1} << 31)) data_.reserve(static_cast<size_t>(length_));
}

PushSource::~PushSource() {
  if (procs_.close) procs_.close(user_);
}

std::uint64_t PushSource::received() const {
  std::lock_guard lock(mutex_);
  return count();
}

bool PushSource::lend(std::shared_ptr<const std::uint8_t[]> block, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  // Refused when still creating, already lent, or the block is smaller than what arrived or the
  // announced length.
  if (!block || creating_ || lent_ || size < data_.size() || (length_ > 0 && size < static_cast<std::uint64_t>(length_)))
    return false;
  // What the stream's creation read is the block's beginning: the block serves it from now on.
  lentAvailable_ = data_.size();
  lent_ = std::move(block);
  lentSize_ = size;
  // Swapping with an empty vector frees the buffer's memory, which clear() would keep.
  std::vector<std::uint8_t>().swap(data_);
  return true;
}

void PushSource::release() {
  std::lock_guard lock(mutex_);
  lent_.reset();
  lentAvailable_ = 0;
  std::vector<std::uint8_t>().swap(data_);
}

std::int64_t PushSource::push(const void* data, std::uint32_t length) {
  {
    std::lock_guard lock(mutex_);
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (lent_) {
      // Only the continuation of the lent block can be published without a copy.
      if (p != lent_.get() + lentAvailable_ || lentAvailable_ + length > lentSize_) return -1;
      lentAvailable_ += length;
    } else {
      data_.insert(data_.end(), p, p + length);
    }
  }
  cv_.notify_all();
  return length;
}

void PushSource::endData() {
  {
    std::lock_guard lock(mutex_);
    dataEnded_ = true;
  }
  cv_.notify_all();
}

int PushSource::readAt(std::uint64_t offset, std::uint8_t* buffer, int size) {
  std::unique_lock lock(mutex_);
  // While the stream is being created the decoder reads forward only; missing bytes come from the
  // caller's read procedure, which blocks until the caller has them.
  while (creating_ && offset + size > data_.size() && !aborted_ && !dataEnded_) {
    if (length_ > 0 && static_cast<std::int64_t>(data_.size()) >= length_) break;
    std::vector<std::uint8_t> chunk(static_cast<size_t>(std::max(size, 16384)));
    // The lock is dropped during the read procedure, which may block, so pushes and aborts can
    // proceed.
    lock.unlock();
    std::uint32_t n = procs_.read ? procs_.read(chunk.data(), static_cast<std::uint32_t>(chunk.size()), user_) : 0;
    lock.lock();
    // Zero or failure ends the pull; during creation the wait below returns at once, so a read
    // past what arrived returns 0.
    if (n == 0 || n == 0xFFFFFFFFu) break;
    data_.insert(data_.end(), chunk.begin(), chunk.begin() + n);
  }
  // Afterwards reads wait for pushed data until the announced length has arrived.
  cv_.wait(lock, [&] {
    if (aborted_ || creating_ || dataEnded_) return true;
    if (offset < count()) return true;
    return length_ > 0 && static_cast<std::int64_t>(count()) >= length_;
  });
  if (aborted_) return -1;
  if (offset >= count()) return 0;
  // With 10000 bytes received, offset 9000 and size 4096, 1000 bytes are copied.
  int n = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), count() - offset));
  std::memcpy(buffer, bytes() + offset, static_cast<size_t>(n));
  return n;
}

}  // namespace soundlib
