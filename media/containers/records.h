#pragma once
// The three records every container fills while parsing and hands out by reference: the media
// information (tags and picture), the track information and the stream summary. Callers read
// them through the container's accessors and never free anything in them.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace media {

enum class TextKind : std::int32_t {
  Raw = 0,   // bytes as found in the file (ID3): UTF-16 when they start with a byte-order mark
  Utf8 = 1,  // FLAC and Ogg comments
};

enum class PictureKind : std::int32_t { None = 0, Bitmap = 1, Jpeg = 2, Gif = 3, Png = 4 };

enum class TrackType : std::int32_t { Audio = 1, Video = 2, Hint = 8, Other = 99 };

struct MediaInfo {
  static constexpr std::size_t kTextSize = 128;

  TextKind textKind = TextKind::Raw;
  // Each NUL-terminated; UTF-16 text keeps its byte-order mark and may fill the field to the end.
  std::array<char, kTextSize> title{};
  std::array<char, kTextSize> album{};
  std::array<char, kTextSize> artist{};
  std::int64_t streamSize = 0;
  std::int32_t durationMs = 0;
  PictureKind pictureKind = PictureKind::None;
  std::vector<std::uint8_t> picture;  // the embedded picture's file bytes, empty when none

  std::int32_t pictureLength() const { return static_cast<std::int32_t>(picture.size()); }
};

// Replaces a text field with at most kTextSize - 1 bytes of `text` and clears the rest, so no
// bytes of an earlier, longer text stay behind the new terminator.
void setTextField(std::array<char, MediaInfo::kTextSize>& field, std::string_view text);

// The codec configuration blob: items of a 16-bit type, a 16-bit length and that many bytes,
// in host byte order, at most kCapacity bytes in all.
class CodecConfig {
public:
  static constexpr std::size_t kCapacity = 2048;
  enum ItemType : std::uint16_t { RawConfig = 1, H264ParameterSets = 2, AacConfig = 3, Value32 = 4 };

  // False (and nothing written) when the item does not fit.
  bool append(std::uint16_t type, std::span<const std::uint8_t> bytes);
  bool appendValue(std::uint32_t value);
  void clear() { length_ = 0; }

  std::span<const std::uint8_t> bytes() const { return {data_.data(), length_}; }
  std::size_t length() const { return length_; }

  struct Item {
    std::uint16_t type;
    std::span<const std::uint8_t> bytes;
  };
  // The items in order; a truncated trailing item is dropped.
  std::vector<Item> items() const;

  // H.264 keeps its own layout: the item type 2, then the first SPS and the first PPS each behind
  // a 16-bit length (so the type doubles as the count of parameter sets that follow).
  bool setH264ParameterSets(std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps);
  // The two parameter sets of such a blob; false for any other blob.
  bool h264ParameterSets(std::span<const std::uint8_t>& sps, std::span<const std::uint8_t>& pps) const;

private:
  std::array<std::uint8_t, kCapacity> data_{};
  std::size_t length_ = 0;
};

struct TrackInfo {
  TrackType type = TrackType::Audio;
  std::int32_t codec = 0;  // a _CCFT_CODEC value
  std::int32_t profile = 0;
  CodecConfig config;
  std::int32_t bitRate = 0;    // bits per second
  float rate = 0;              // samples (frames) per second
  std::int32_t clock = 0;      // audio sample rate, or the video time scale
  std::int32_t channels = 0;   // audio channels, or the video width
  std::int32_t bitsPerSample = 0;  // audio bits per sample, or the video height
  std::int32_t keyFrameInterval = 0;
  std::vector<std::uint8_t> extraMetadata;  // MP4: a copy of the Dolby metadata

  std::int32_t width() const { return channels; }
  std::int32_t height() const { return bitsPerSample; }
};

struct StreamInfo {
  std::int64_t streamSize = 0;
  std::int64_t mediaDataOffset = 0;   // first media byte (FLAC, MP3: the length of the headers)
  std::int64_t mediaDataSize = 0;
  std::int64_t trailingSize = 0;      // size of what follows the media data
  std::int32_t totalFrames = 0;
  std::int32_t trackCount = 0;
  std::int32_t largestSample = 0;
  std::int32_t decodedFrameSize = 0;  // bytes one decoded frame needs
};

}  // namespace media
