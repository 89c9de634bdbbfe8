/*
 * Reads RIFF WAVE files. parse checks the header, walks the chunks and takes the first fmt chunk.
 * At the data chunk it fills the track and stream records and leaves the cursor at the first data
 * byte, returning that offset. readFrame then returns up to frameReadSize_ bytes from the cursor,
 * aligned down to the block size. readFrameAt first seeks by whole reads of that size. A
 * mediaDataOffset of 0 marks a file where no data chunk was found, and both readers refuse it.
 */
#include "media/containers/wave_container.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "media/containers/codec.h"

namespace media {
namespace {

bool isChunk(const std::uint8_t* id, const char* name) {
  for (int i = 0; i < 4; ++i)
    if (std::tolower(id[i]) != std::tolower(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::int32_t profileOfFormat(int tag) {
  switch (tag) {
    case 1: return kWavFormatPcm;
    case 3: return kWavFormatFloat;
    case 6: return kWavFormatALaw;
    case 7: return kWavFormatMuLaw;
    default: return kWavFormatOther;
  }
}

}  // namespace

void WaveContainer::reset() {
  AudioContainer::reset();
  formatTag_ = byteRate_ = blockAlign_ = frameReadSize_ = 0;
  dataEnd_ = 0;
}

std::int64_t WaveContainer::parse() {
  std::uint8_t riff[12];
  if (!file_.isOpen() || !file_.seek(0) || !file_.readExact(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return kErrNotWave;

  bool haveFormat = false;
  std::uint8_t chunk[8];
  while (file_.readExact(chunk, sizeof chunk)) {
    std::int64_t length = le32(chunk + 4);
    std::int64_t body = file_.tell();
    if (isChunk(chunk, "fmt ") && !haveFormat) {
      std::uint8_t fmt[40] = {};
      // At most 40 bytes are read. Fewer than 16 cannot hold the basic fields.
      std::size_t n = file_.read(fmt, static_cast<std::size_t>(std::min<std::int64_t>(length, sizeof fmt)));
      if (n < 16) return kErrNotWave;
      formatTag_ = static_cast<int>(le16(fmt));
      // WAVE_FORMAT_EXTENSIBLE keeps the real format in the first two bytes of its sub-format GUID.
      if (formatTag_ == 0xFFFE && n >= 26) formatTag_ = static_cast<int>(le16(fmt + 24));
      track_.channels = static_cast<int>(le16(fmt + 2));
      // Masking the top bit keeps the rate non-negative as an int32.
      track_.clock = static_cast<std::int32_t>(le32(fmt + 4) & 0x7FFFFFFF);
      byteRate_ = static_cast<int>(le32(fmt + 8) & 0x7FFFFFFF);
      blockAlign_ = static_cast<int>(le16(fmt + 12));
      track_.bitsPerSample = static_cast<int>(le16(fmt + 14));
      haveFormat = true;
    } else if (isChunk(chunk, "data")) {
      if (!haveFormat) return kErrNotWave;
      // Streamed files leave the size unset (0 or 0xFFFFFFFF): the data then runs to the end.
      std::int64_t available = file_.size() - body;
      // Example: a 1000-byte file with data starting at 44 and a size of 0xFFFFFFFF gives 956
      // bytes of data.
      std::int64_t dataSize = (length == 0 || length > available) ? available : length;
      dataEnd_ = body + dataSize;

      track_.type = TrackType::Audio;
      track_.codec = CCFT_CODEC_WAV_PCM;
      track_.profile = profileOfFormat(formatTag_);
      track_.rate = static_cast<float>(track_.clock);
      track_.bitRate = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(byteRate_) * 8, INT32_MAX));
      // Both values come from the file: keep the product within an int.
      frameReadSize_ = static_cast<int>(
          std::min<std::int64_t>(std::int64_t(track_.channels) * track_.bitsPerSample * 1152 / 8, 64 * 1024 * 1024));
      // Only whole samples per millisecond are used. For example, 176400 bytes of 44.1 kHz 16-bit
      // stereo give 176400 / 44 / 4 = 1002 ms.
      int perMs = track_.clock / 1000;
      std::int64_t bytesPerFrame = std::int64_t(track_.channels) * track_.bitsPerSample / 8;
      if (perMs > 0 && bytesPerFrame > 0)
        info_.durationMs = static_cast<std::int32_t>(std::min<std::int64_t>(dataSize / perMs / bytesPerFrame, INT32_MAX));
      if (bytesPerFrame > 0)
        stream_.totalFrames = static_cast<std::int32_t>(std::min<std::int64_t>(dataSize / bytesPerFrame, INT32_MAX));
      stream_.mediaDataOffset = body;
      stream_.mediaDataSize = dataSize;
      stream_.trailingSize = file_.size() - dataEnd_;
      stream_.largestSample = frameReadSize_;
      stream_.decodedFrameSize = frameReadSize_;
      file_.seek(body);
      return body;
    }
    // Chunks are padded to an even length.
    std::int64_t next = body + length + (length & 1);
    // A chunk that runs past the file ends the walk, and parse returns 0 when no data chunk was
    // found.
    if (next > file_.size() || !file_.seek(next)) break;
  }
  return 0;
}

int WaveContainer::readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) {
  if (!file_.isOpen() || stream_.mediaDataOffset == 0 || frameReadSize_ <= 0) return kReadNotSupported;
  std::int64_t pos = file_.tell();
  if (pos < stream_.mediaDataOffset) pos = stream_.mediaDataOffset;
  // Aligns down to a block boundary counted from the data start. With 4-byte blocks, offset 10
  // reads from offset 8.
  if (blockAlign_ > 0) pos -= (pos - stream_.mediaDataOffset) % blockAlign_;
  std::int64_t n = std::min<std::int64_t>({frameReadSize_, length, dataEnd_ - pos});
  if (n <= 0) return kReadEnd;
  if (!file_.seek(pos) || !file_.readExact(buffer, static_cast<std::size_t>(n))) return kReadEnd;
  if (track) *track = 0;
  std::int64_t bytesPerFrame = std::int64_t(track_.channels) * track_.bitsPerSample / 8;
  // The time is a sample-frame index: offset 8 with 4-byte frames gives 2.
  if (time) *time = bytesPerFrame > 0 ? static_cast<std::uint64_t>((pos - stream_.mediaDataOffset) / bytesPerFrame) : 0;
  return static_cast<int>(n);
}

int WaveContainer::readFrameAt(int index, int* track, std::uint64_t* time, std::uint8_t* buffer, int length) {
  if (!file_.isOpen() || stream_.mediaDataOffset == 0 || index < 0) return kReadNotSupported;
  // Example: index 3 with 4608-byte reads and data starting at 44 seeks to 13868.
  std::int64_t pos = stream_.mediaDataOffset + std::int64_t(index) * frameReadSize_;
  if (pos >= dataEnd_) return kReadEnd;
  file_.seek(pos);
  return readFrame(track, time, buffer, length);
}

}  // namespace media
