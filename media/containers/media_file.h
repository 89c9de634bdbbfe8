#pragma once
// The byte source a container reads: a file on disk, or a copy of bytes in memory (tests and
// fuzzing). Reads never go past the end; every size a parser takes from the data is checked
// against remaining() before anything is allocated for it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace media {

class MediaFile {
public:
  bool openPath(const std::string& path);
  void openMemory(std::span<const std::uint8_t> bytes);
  void close();
  bool isOpen() const { return file_ != nullptr || memoryOpen_; }

  std::int64_t size() const { return size_; }
  std::int64_t tell() const { return pos_; }
  std::int64_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  // Positions the cursor; false (cursor unchanged) outside 0..size.
  bool seek(std::int64_t pos);
  bool skip(std::int64_t count) { return count >= 0 && count <= remaining() && seek(pos_ + count); }
  // Reads up to `count` bytes; returns how many were read.
  std::size_t read(void* buffer, std::size_t count);
  bool readExact(void* buffer, std::size_t count) { return read(buffer, count) == count; }
  // Reads `count` bytes into a new vector; empty (cursor unchanged) when fewer remain.
  std::vector<std::uint8_t> readBytes(std::size_t count);

private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::vector<std::uint8_t> memory_;
  bool memoryOpen_ = false;
  std::int64_t size_ = 0;
  std::int64_t pos_ = 0;
};

// Big- and little-endian loads from a byte pointer the caller has bounds-checked.
inline std::uint32_t be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
inline std::uint32_t be24(const std::uint8_t* p) { return (p[0] << 16) | (p[1] << 8) | p[2]; }
inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline std::uint32_t le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) {
  return le32(p) | (std::uint64_t(le32(p + 4)) << 32);
}

}  // namespace media
