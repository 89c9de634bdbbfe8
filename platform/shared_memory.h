#pragma once
// A named block of memory shared with the user's other processes (the mini panel and the
// monitor). The name gets the user id and the login session appended so two users (or two
// sessions) on one machine never meet, and the object is private to the user (0600).
#include <cstddef>
#include <string>

namespace platform {

class SharedMemory {
public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the block (zero-filled) or opens it when it already exists. The creator removes
  // the name when it closes the block.
  bool createOrOpen(const std::string& name, size_t size);
  // Opens an existing block; false when there is none (or it belongs to another user).
  bool open(const std::string& name, size_t size);
  void close();

  void* data() const { return data_; }
  size_t size() const { return size_; }
  bool valid() const { return data_ != nullptr; }
  bool created() const { return created_; }
  // This process takes over removing the name on close, as if it had created the block (a block
  // left behind by a process that crashed).
  void adoptName() { removeOnClose_ = true; }

  static std::string systemName(const std::string& name);

private:
  bool map(int fd, size_t size);
  void* data_ = nullptr;
  size_t size_ = 0;
  std::string systemName_;
  bool created_ = false;
  bool removeOnClose_ = false;
};

}  // namespace platform
