#pragma once
// Where a stream's encoded bytes come from. The decoder reads at positions; a source answers from a
// file, from caller procedures, or from the bytes a caller pushed. Reads may block (pushed data not
// here yet); abort() wakes them so the stream can seek or be freed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/soundlib/sound_library.h"

namespace soundlib {

class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Bytes read at `offset`; 0 at the end; -1 when aborted or failed.
  virtual int readAt(std::uint64_t offset, std::uint8_t* buffer, int size) = 0;
  virtual std::int64_t size() const = 0;  // -1 when unknown
  // Seeking backwards is possible (false for sources that only go forward).
  virtual bool seekable() const { return true; }
  void abort() {
    aborted_ = true;
    wake();
  }
  void clearAbort() { aborted_ = false; }
  bool aborted() const { return aborted_; }
  // Nothing reads any more (the stream is gone): memory held for reads can go now.
  virtual void release() {}

protected:
  virtual void wake() {}
  std::atomic<bool> aborted_{false};
};

// A local file seen from a byte offset on (the offset is position 0).
class FileSource : public ByteSource {
public:
  ~FileSource() override;
  static std::unique_ptr<FileSource> open(const std::string& path, std::uint64_t offset, std::uint64_t length);
  int readAt(std::uint64_t offset, std::uint8_t* buffer, int size) override;
  std::int64_t size() const override { return size_; }

private:
  std::FILE* file_ = nullptr;
  std::uint64_t base_ = 0;
  std::int64_t size_ = 0;
};

// Caller procedures read and seek on demand.
class ProcSource : public ByteSource {
public:
  ProcSource(const FileProcs& procs, void* user);
  ~ProcSource() override;
  int readAt(std::uint64_t offset, std::uint8_t* buffer, int size) override;
  std::int64_t size() const override { return size_; }
  bool seekable() const override { return procs_.seek != nullptr; }

private:
  FileProcs procs_;
  void* user_;
  std::int64_t size_;
  std::uint64_t position_ = 0;
};

// Buffered push: while the stream is being created the beginning comes from the read procedure; after
// that the caller pushes the rest. Everything received is kept, so positions inside it can be read again.
class PushSource : public ByteSource {
public:
  PushSource(const FileProcs& procs, void* user);
  ~PushSource() override;
  int readAt(std::uint64_t offset, std::uint8_t* buffer, int size) override;
  std::int64_t size() const override { return length_; }
  bool seekable() const override { return !creating_; }
  // Called once the stream exists: the read procedure is no longer used.
  void endCreation() { creating_ = false; }
  std::int64_t push(const void* data, std::uint32_t length);
  // No more bytes will come (the download failed or ended early): reads past what arrived see the end.
  void endData();
  // The caller lends the block it fills with the whole stream from byte 0 and keeps filling in order:
  // from now on a push of the bytes that follow in that block only makes them readable, nothing is
  // copied. The block is kept alive while lent.
  bool lend(std::shared_ptr<const std::uint8_t[]> block, std::uint64_t size);
  std::uint64_t received() const;
  void release() override;

private:
  void wake() override {
    { std::lock_guard lock(mutex_); }  // a reader between its check and its wait still sees the abort
    cv_.notify_all();
  }
  FileProcs procs_;
  void* user_;
  std::int64_t length_;
  std::atomic<bool> creating_{true};
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  // What arrived: data_ until a block is lent, then the lent block up to lentAvailable_ (all guarded
  // by mutex_).
  const std::uint8_t* bytes() const { return lent_ ? lent_.get() : data_.data(); }
  std::uint64_t count() const { return lent_ ? lentAvailable_ : data_.size(); }
  std::vector<std::uint8_t> data_;
  std::shared_ptr<const std::uint8_t[]> lent_;
  std::uint64_t lentSize_ = 0;
  std::uint64_t lentAvailable_ = 0;
  bool dataEnded_ = false;
};

}  // namespace soundlib
