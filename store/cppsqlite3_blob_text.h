#pragma once
// Binary data kept as a NUL-free, quote-free text, so a picture can travel inside an ordinary
// quoted SQL text. The byte layout is fixed: databases written by earlier versions hold it.
//
// Encoding n bytes: the first output byte is an offset e (1..255, never 39) chosen so that the
// fewest input bytes map to 0, 1 or 39 after subtracting e; every byte b becomes c = (b - e) mod
// 256, with c = 0, 1 and 39 escaped as the pairs (1,1), (1,2) and (1,3). No input gives "x".
#include <cstddef>
#include <cstdint>
#include <vector>

class CppSQLite3BlobText {
 public:
  CppSQLite3BlobText() = default;

  // Keeps a copy of n raw bytes (not encoded yet).
  void setRaw(const std::uint8_t* data, std::size_t n);
  // Keeps a copy of an encoded, NUL-terminated text.
  void setEncoded(const char* text);

  // The encoded text (NUL-terminated); encodes the raw data in place on the first call.
  const char* encoded();
  // The raw bytes; decodes the text in place on the first call. Throws CppSQLite3Exception
  // "Cannot decode binary" when the text is malformed.
  const std::uint8_t* raw();
  std::size_t rawLength();

  // The plain functions under the class, for callers that hold their own buffers.
  // encode() returns the text without its NUL; decode() returns false for a malformed text.
  static std::vector<char> encode(const std::uint8_t* data, std::size_t n);
  static bool decode(const char* text, std::size_t length, std::vector<std::uint8_t>& out);
  // Bytes reserved for encoding n raw bytes, the worst case of the layout above.
  static std::size_t reservedSize(std::size_t n) { return (n * 257) / 254 + 3; }

 private:
  std::vector<std::uint8_t> raw_;
  std::vector<char> text_;  // always NUL-terminated when encoded_
  bool encoded_ = false;
};
