#pragma once
// Top-level boxes of an MP4 arriving in pieces, in order, as a download delivers them: finds the
// brand, the media data box and the movie box, collects the movie box whole and hands it over.
// Boxes it does not need are skipped without being kept.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace media::mp4 {

class HeaderWalker {
public:
  static constexpr int kMore = -1;
  static constexpr int kMediaFirst = 1;  // the media data comes before the movie box
  static constexpr int kReady = 2;       // the movie box is parsed and the media data follows
  static constexpr int kMalformed = -4;
  static constexpr int kRiff = -5;
  static constexpr int kNotMp4 = -6;

  // Gets the whole movie box; returns 0 or a negative parse error.
  using MoovHandler = std::function<int(std::span<const std::uint8_t>)>;
  explicit HeaderWalker(MoovHandler onMoov) : onMoov_(std::move(onMoov)) {}

  // The file from its first byte.
  int pushHeader(const std::uint8_t* data, std::size_t length);
  // The bytes after the media data (a separately fetched movie box), from `startOffset` on.
  int pushTail(const std::uint8_t* data, std::size_t length, std::uint64_t startOffset);

  std::uint32_t brand() const { return brand_; }
  bool mediaSeen() const { return mediaSeen_; }
  std::uint64_t mediaOffset() const { return mediaOffset_; }  // first byte of the media data
  std::uint64_t mediaSize() const { return mediaSize_; }
  std::uint64_t mediaEnd() const { return mediaOffset_ + mediaSize_; }
  bool moovDone() const { return moovDone_; }
  std::uint64_t consumed() const { return pos_; }
  void setStreamSize(std::uint64_t size) { streamSize_ = size; }

private:
  enum class State { Header, Skip, Moov };
  int walk(const std::uint8_t* data, std::size_t length, bool tail);
  int onHeaderComplete(bool tail);

  MoovHandler onMoov_;
  State state_ = State::Header;
  std::array<std::uint8_t, 16> header_{};
  std::array<std::uint8_t, 12> first_{};
  std::size_t headerLength_ = 0;
  std::uint64_t skipLeft_ = 0;
  std::vector<std::uint8_t> moov_;
  std::size_t moovNeeded_ = 0;
  std::uint64_t pos_ = 0;          // stream offset of the next byte
  std::uint64_t boxStart_ = 0;
  std::uint64_t streamSize_ = 0;
  bool firstBox_ = true;
  bool tailStarted_ = false;
  std::uint32_t brand_ = 0;
  bool mediaSeen_ = false;
  std::uint64_t mediaOffset_ = 0, mediaSize_ = 0;
  bool moovDone_ = false;
};

}  // namespace media::mp4
