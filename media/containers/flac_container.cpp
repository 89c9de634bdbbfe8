/*
 * Reads FLAC files. parse checks the fLaC marker, walks the metadata blocks to fill the track
 * record, tags and picture, and records where the frames begin. readFrame and readFrameAt then cut
 * frames out by scanning for headers that pass isFlacFrameHeader, so a frame runs from one valid
 * header to the next, or to the end of the file. framesRead_ is the shared counter that turns a
 * frame's position into a sample time, with blockSize_ from STREAMINFO as the samples per frame.
 */
#include "media/containers/flac_container.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/containers/codec.h"
#include "media/containers/id3_tag.h"
#include "media/containers/vorbis_comment.h"

namespace media {
namespace {

// CRC-8 over n bytes with initial value 0 and polynomial 0x07, most significant bit first, as the
// FLAC frame header checksum is defined.
std::uint8_t crc8(const std::uint8_t* p, std::size_t n) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07) : crc << 1;
  }
  return crc;
}

enum BlockType { kStreamInfo = 0, kVorbisComment = 4, kPicture = 6 };

// Largest metadata block read into memory (other than a picture, which has its own cap).
constexpr std::uint32_t kMaxCommentBlock = 1 << 20;

// Block layout: a 4-byte picture type, a length-prefixed MIME type, a length-prefixed description,
// 16 bytes of dimensions, then the length-prefixed image. Each length is checked against what is
// left in the span, so a bad length leaves the picture unchanged; a zero-length image is ignored
// as well.
void readPicture(std::span<const std::uint8_t> b, MediaInfo& info) {
  std::size_t pos = 4;  // picture type
  auto skipString = [&]() {
    if (b.size() < pos + 4) return false;
    std::uint32_t n = be32(&b[pos]);
    pos += 4;
    if (n > b.size() - pos) return false;
    pos += n;
    return true;
  };
  if (!skipString() || !skipString()) return;  // MIME type, description
  pos += 16;                                     // width, height, depth, colours
  if (b.size() < pos + 4) return;
  std::uint32_t n = be32(&b[pos]);
  pos += 4;
  if (n > b.size() - pos || n == 0) return;
  info.picture.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(pos + n));
  // Every embedded picture is reported as PNG; the picture loader looks at the bytes anyway.
  info.pictureKind = PictureKind::Png;
}

}  // namespace

// Rejects a candidate that lacks the sync bytes (0xFF then 0xF8 or 0xF9), has block-size code 0,
// rate code 15, a channel code above 10, a set reserved bit, or sample-size code 3 or 7.
bool isFlacFrameHeader(const std::uint8_t* p, std::size_t available) {
  if (available < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return false;
  int blockCode = p[2] >> 4, rateCode = p[2] & 0x0F, channelCode = p[3] >> 4;
  if (blockCode == 0 || rateCode == 15 || channelCode > 10 || (p[3] & 1) || ((p[3] >> 1) & 7) == 3 ||
      ((p[3] >> 1) & 7) == 7)
    return false;
  std::size_t pos = 4;
  // The frame or sample number, UTF-8 style: 1 to 7 bytes.
  int lead = 0;
  while (lead < 8 && (p[pos] & (0x80 >> lead))) ++lead;
  // lead counts the leading one bits of the first number byte. A lead of 0 means a single byte, a
  // lead of 1 is a continuation byte that cannot start a number, and 2 to 7 give that many bytes;
  // for example 0xE2 has lead 3.
  if (lead == 1 || lead > 7) return false;
  std::size_t numberBytes = lead == 0 ? 1 : static_cast<std::size_t>(lead);
  if (pos + numberBytes > available) return false;
  for (std::size_t i = 1; i < numberBytes; ++i)
    if ((p[pos + i] & 0xC0) != 0x80) return false;
  pos += numberBytes;
  // Block-size codes 6 and 7 and rate codes 12 to 14 put an extra 8- or 16-bit value after the
  // number, which is stepped over to reach the CRC byte.
  if (blockCode == 6) pos += 1;
  else if (blockCode == 7) pos += 2;
  if (rateCode == 12) pos += 1;
  else if (rateCode == 13 || rateCode == 14) pos += 2;
  // The CRC byte itself must lie within `available`; it covers every header byte before it.
  if (pos + 1 > available) return false;
  return crc8(p, pos) == p[pos];
}

// minFrame_ and maxFrame_ fall back to kDefaultMaxFrame, so the search limits built from them stay
// positive when STREAMINFO gives zero sizes.
void FLACContainer::reset() {
  AudioContainer::reset();
  totalSamples_ = 0;
  minFrame_ = maxFrame_ = kDefaultMaxFrame;
  blockSize_ = 0;
  framesRead_ = 0;
}

// Returns the offset just past the last metadata block, which is where the frames begin. A block
// longer than the rest of the file stops parsing with kErrTruncated. Blocks of the three known
// types are read, and every block, including an unknown or oversized one, is then skipped by
// seeking to its end.
std::int64_t FLACContainer::parse() {
  std::uint8_t magic[4];
  if (!file_.isOpen() || !file_.seek(0) || !file_.readExact(magic, 4) || std::memcmp(magic, "fLaC", 4) != 0)
    return kErrNotFlac;
  track_.type = TrackType::Audio;
  track_.codec = CCFT_CODEC_FLAC;
  track_.profile = kProfileDefault;

  bool last = false;
  while (!last) {
    std::uint8_t h[4];
    if (!file_.readExact(h, 4)) return kErrTruncated;
    last = h[0] & 0x80;
    int type = h[0] & 0x7F;
    std::uint32_t length = be24(h + 1);
    if (length > file_.remaining()) return kErrTruncated;
    std::int64_t next = file_.tell() + length;
    // STREAMINFO layout: min and max block size, min and max frame size, then a 20-bit rate, 3-bit
    // channels minus 1, 5-bit bits minus 1 and a 36-bit sample count. blockSize_ takes the maximum
    // block size. For example, bytes 10 to 13 = 0A C4 42 F0 give rate 0x0AC44 = 44100, 2 channels
    // and 16 bits.
    if (type == kStreamInfo && length >= 18) {
      std::uint8_t si[18];
      file_.readExact(si, sizeof si);
      blockSize_ = static_cast<int>(be16(si + 2));
      if (int v = static_cast<int>(be24(si + 4))) minFrame_ = v;
      if (int v = static_cast<int>(be24(si + 7))) maxFrame_ = v;
      int rate = static_cast<int>(be24(si + 10) >> 4);
      int channels = ((si[12] >> 1) & 7) + 1;
      int bits = (((si[12] & 1) << 4) | (si[13] >> 4)) + 1;
      totalSamples_ = (std::int64_t(si[13] & 0x0F) << 32) | be32(si + 14);
      track_.clock = rate;
      track_.rate = static_cast<float>(rate);
      track_.channels = channels;
      track_.bitsPerSample = bits;
    } else if (type == kVorbisComment && length <= kMaxCommentBlock) {
      std::vector<std::uint8_t> block = file_.readBytes(length);
      readVorbisComments(block, info_);
    } else if (type == kPicture && length <= kMaxPictureBytes) {
      std::vector<std::uint8_t> block = file_.readBytes(length);
      readPicture(block, info_);
    }
    // Seeking to `next` places the cursor on the following block header, whatever the branch
    // consumed.
    file_.seek(next);
  }

  std::int64_t headers = file_.tell();
  stream_.mediaDataOffset = headers;
  stream_.mediaDataSize = file_.size() - headers;
  stream_.largestSample = maxFrame_;
  stream_.decodedFrameSize = 10 * maxFrame_;
  // The frame count rounds up and is capped at INT32_MAX; for example, 1000 samples with block
  // size 4096 give 1 frame.
  if (blockSize_ > 0 && totalSamples_ > 0)
    stream_.totalFrames = static_cast<std::int32_t>(std::min<std::int64_t>((totalSamples_ + blockSize_ - 1) / blockSize_, INT32_MAX));
  // The duration is left at 0: callers that need the length take it from the audio engine.
  framesRead_ = 0;
  return headers;
}

// Average compressed bytes per second: data size times sample rate over the total sample count, or
// 0 when either is unknown.
double FLACContainer::bytesPerSecond() const {
  if (track_.clock > 0 && totalSamples_ > 0)
    return static_cast<double>(stream_.mediaDataSize) * track_.clock / static_cast<double>(totalSamples_);
  return 0;
}

// Reads 4096 bytes plus 16 per step, because a header is at most 16 bytes and one starting near
// the end of a chunk must still be checkable whole. Only offsets below kChunk are tested in each
// read, so each offset is tried once. Gives -1 after `limit` bytes from `from` or at the end of
// the file.
std::int64_t FLACContainer::nextFrameHeader(std::int64_t from, std::int64_t limit) {
  constexpr std::size_t kChunk = 4096;
  std::vector<std::uint8_t> buf(kChunk + 16);
  std::int64_t pos = from;
  while (pos < file_.size() && pos - from < limit) {
    if (!file_.seek(pos)) return -1;
    std::size_t n = file_.read(buf.data(), buf.size());
    // Fewer than 6 bytes cannot hold a header.
    if (n < 6) return -1;
    for (std::size_t i = 0; i + 6 <= n && i < kChunk; ++i)
      if (buf[i] == 0xFF && isFlacFrameHeader(&buf[i], n - i)) return pos + static_cast<std::int64_t>(i);
    pos += kChunk;
  }
  return -1;
}

// A frame spans from the next valid header at or after the cursor (never before the media data) to
// the following header. That second search starts at start + 2 so it does not find the same header
// again. The time is framesRead_ × blockSize_ taken before the increment, so the first frame after
// a rewind reports 0.
int FLACContainer::readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) {
  if (!file_.isOpen() || stream_.mediaDataOffset == 0) return kReadNotSupported;
  // The search limit is four times the larger of the largest frame and kDefaultMaxFrame, which is
  // 4096 bytes with the default sizes.
  std::int64_t limit = std::max<std::int64_t>(maxFrame_, kDefaultMaxFrame) * 4;
  std::int64_t start = nextFrameHeader(std::max(file_.tell(), stream_.mediaDataOffset), limit);
  if (start < 0) return kReadEnd;
  std::int64_t end = nextFrameHeader(start + 2, limit);
  if (end < 0) end = file_.size();
  std::int64_t size = end - start;
  if (size > length) return -2;
  if (!file_.seek(start) || !file_.readExact(buffer, static_cast<std::size_t>(size))) return kReadEnd;
  if (track) *track = 0;
  if (time) *time = static_cast<std::uint64_t>(framesRead_) * static_cast<std::uint64_t>(std::max(blockSize_, 0));
  ++framesRead_;
  return static_cast<int>(size);
}

// Finds `index` headers one after another from the media data, each search restarting two bytes
// past the previous hit, and then reads the next frame, which is frame `index` counting from 0.
// framesRead_ ends at `index`, so the reported time is index × blockSize_. Every call scans from
// the start of the data.
int FLACContainer::readFrameAt(int index, int* track, std::uint64_t* time, std::uint8_t* buffer, int length) {
  if (!file_.isOpen() || stream_.mediaDataOffset == 0 || index < 0) return kReadNotSupported;
  file_.seek(stream_.mediaDataOffset);
  framesRead_ = 0;
  std::int64_t limit = std::max<std::int64_t>(maxFrame_, kDefaultMaxFrame) * 4;
  std::int64_t pos = stream_.mediaDataOffset;
  for (int i = 0; i < index; ++i) {
    std::int64_t at = nextFrameHeader(pos, limit);
    if (at < 0) return kReadEnd;
    pos = at + 2;
    ++framesRead_;
  }
  file_.seek(pos > stream_.mediaDataOffset ? pos : stream_.mediaDataOffset);
  return readFrame(track, time, buffer, length);
}

}  // namespace media
