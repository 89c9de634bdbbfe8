/*
 * Reads one logical Ogg stream that carries Speex, Vorbis or Opus. parse follows the pages of the
 * first stream serial until the identification and comment packets are complete, takes codec
 * parameters from the first and tags from the second, then derives the duration from the last
 * granule, found by scanning the file's tail. readFrame rebuilds packets from lacing values in
 * partial_, queues complete ones in ready_ and hands out one per call. resync empties both queues
 * after the file position moves.
 */
#include "media/containers/ogg_container.h"

#include <algorithm>
#include <cstring>

#include "media/containers/codec.h"
#include "media/containers/vorbis_comment.h"

namespace media {
namespace {

// Speex bit rates by mode, for headers that give none.
constexpr int kSpeexModeBitRates[] = {250, 2150, 5950, 8000, 11000, 15000, 18200, 24600, 3950};

bool startsWith(const std::vector<std::uint8_t>& p, const char* text, std::size_t at = 0) {
  std::size_t n = std::strlen(text);
  return p.size() >= at + n && std::memcmp(p.data() + at, text, n) == 0;
}

}  // namespace

// Reads the 27-byte page header and its lacing table and leaves the file just past the body. The
// body size is the sum of the lacing values, e.g. 255, 255 and 10 give 520. A missing capture
// pattern or a nonzero version fails.
bool OGGContainer::readPage(MediaFile& file, OggPage& page) {
  std::uint8_t h[27];
  page.offset = file.tell();
  if (!file.readExact(h, sizeof h) || std::memcmp(h, "OggS", 4) != 0 || h[4] != 0) return false;
  page.headerType = h[5];
  page.granule = static_cast<std::int64_t>(le64(h + 6));
  page.serial = le32(h + 14);
  page.sequence = le32(h + 18);
  page.lacing.resize(h[26]);
  if (!file.readExact(page.lacing.data(), page.lacing.size())) return false;
  page.bodyOffset = file.tell();
  page.bodySize = 0;
  for (std::uint8_t v : page.lacing) page.bodySize += v;
  return file.skip(page.bodySize);
}

// Speex at 8000 Hz, stereo, 16 bits is what remains when the identification packet leaves a field
// unset.
void OGGContainer::setDefaults() {
  track_.type = TrackType::Audio;
  track_.codec = CCFT_CODEC_SPEEX;
  track_.profile = kProfileDefault;
  track_.clock = 8000;
  track_.rate = 8000;
  track_.channels = 2;
  track_.bitsPerSample = 16;
}

void OGGContainer::reset() {
  AudioContainer::reset();
  setDefaults();
  serial_ = 0;
  speexMode_ = frameSize_ = opusPreSkip_ = 0;
  ready_.clear();
  partial_.clear();
  pageGranule_ = 0;
}

bool OGGContainer::takeIdentification(const std::vector<std::uint8_t>& p) {
  if (startsWith(p, "Speex   ") && p.size() >= 68) {
    track_.codec = CCFT_CODEC_SPEEX;
    int rate = static_cast<std::int32_t>(le32(&p[36]));
    speexMode_ = static_cast<std::int32_t>(le32(&p[40]));
    int channels = static_cast<std::int32_t>(le32(&p[48]));
    int bitRate = static_cast<std::int32_t>(le32(&p[52]));
    frameSize_ = static_cast<std::int32_t>(le32(&p[56]));
    if (rate > 0) track_.clock = rate;
    if (channels > 0) track_.channels = channels;
    // A missing bit rate falls back to the table for modes 0 to 8; other modes leave 0.
    if (bitRate <= 0 && speexMode_ >= 0 && speexMode_ <= 8) bitRate = kSpeexModeBitRates[speexMode_];
    track_.bitRate = std::max(bitRate, 0);
  } else if (p.size() >= 30 && p[0] == 1 && startsWith(p, "vorbis", 1)) {
    track_.codec = CCFT_CODEC_VORBIS;
    track_.channels = p[11];
    track_.clock = static_cast<std::int32_t>(le32(&p[12]));
    track_.bitRate = std::max(static_cast<std::int32_t>(le32(&p[20])), 0);
  } else if (startsWith(p, "OpusHead") && p.size() >= 19) {
    track_.codec = CCFT_CODEC_OPUS;
    track_.channels = p[9];
    opusPreSkip_ = static_cast<int>(le16(&p[10]));
    track_.clock = 48000;  // Opus always decodes at 48 kHz; the header's rate is the input's
  } else {
    return false;
  }
  // A zero clock falls back to 8000, and the rate mirrors the clock.
  if (track_.clock <= 0) track_.clock = 8000;
  track_.rate = static_cast<float>(track_.clock);
  return true;
}

std::int64_t OGGContainer::lastGranule() {
  // The last page lies within the final 64 KiB and a page header; look backwards for it.
  const std::int64_t span = std::min<std::int64_t>(file_.size(), 65536 + 27 + 255);
  const std::int64_t start = file_.size() - span;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(span));
  if (!file_.seek(start) || !file_.readExact(tail.data(), tail.size())) return -1;
  // Scans backwards from the last position where a 27-byte header fits, so the page nearest the
  // end with this serial and a non-negative granule wins; a granule of -1 fails the test and the
  // search goes on.
  for (std::size_t i = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; i-- > 0;) {
    if (std::memcmp(&tail[i], "OggS", 4) != 0 || tail[i + 4] != 0) continue;
    if (le32(&tail[i + 14]) != serial_) continue;
    auto granule = static_cast<std::int64_t>(le64(&tail[i + 6]));
    if (granule >= 0) return granule;
  }
  return -1;
}

std::int64_t OGGContainer::parse() {
  if (!file_.isOpen() || !file_.seek(0)) return kErrNotOgg;
  std::vector<std::vector<std::uint8_t>> packets;
  std::vector<std::uint8_t> packet;
  OggPage page;
  bool first = true;
  // Collects packets until the comment packet is complete; every page read counts toward
  // kMaxHeaderPages, including pages of other streams.
  for (int pages = 0; packets.size() < 2; ++pages) {
    if (pages >= kMaxHeaderPages) return kErrTruncated;
    if (!readPage(file_, page)) {
      // A page that can't be read counts as truncation when the file at least starts with a
      // capture pattern, and as not Ogg otherwise.
      std::uint8_t magic[4];
      bool ogg = file_.seek(0) && file_.readExact(magic, 4) && std::memcmp(magic, "OggS", 4) == 0;
      return ogg ? kErrTruncated : kErrNotOgg;
    }
    if (first) {
      serial_ = page.serial;
      first = false;
    }
    if (page.serial != serial_) continue;  // another logical stream multiplexed in
    std::int64_t body = page.bodyOffset;
    for (std::uint8_t lace : page.lacing) {
      if (packet.size() + lace > kMaxHeaderPacket) return kErrTruncated;
      std::size_t old = packet.size();
      packet.resize(old + lace);
      if (!file_.seek(body) || !file_.readExact(packet.data() + old, lace)) return kErrTruncated;
      body += lace;
      // A lace below 255 ends a packet; a lace of 255 continues it on the next lace or page.
      if (lace < 255) {
        packets.push_back(std::move(packet));
        packet.clear();
        if (packets.size() == 1 && !takeIdentification(packets[0])) return kErrUnknownCodec;
        // Breaking here leaves the rest of this page unread, so the media starts at the next page.
        if (packets.size() == 2) break;
      }
    }
    file_.seek(page.bodyOffset + page.bodySize);
  }

  const std::vector<std::uint8_t>& comments = packets[1];
  std::span<const std::uint8_t> list(comments);
  // The comment list follows a 7-byte prefix in Vorbis and an 8-byte prefix in Opus; Speex
  // comments start at the first byte.
  if (track_.codec == CCFT_CODEC_VORBIS && comments.size() >= 7 && comments[0] == 3 && startsWith(comments, "vorbis", 1))
    readVorbisComments(list.subspan(7), info_);
  else if (track_.codec == CCFT_CODEC_OPUS && startsWith(comments, "OpusTags"))
    readVorbisComments(list.subspan(8), info_);
  else if (track_.codec == CCFT_CODEC_SPEEX)
    readVorbisComments(list, info_);

  std::int64_t dataOffset = page.bodyOffset + page.bodySize;
  std::int64_t granule = lastGranule();
  if (granule > 0 && track_.clock > 0) {
    // Opus granules include the pre-skip, which is taken off first.
    if (track_.codec == CCFT_CODEC_OPUS) granule = std::max<std::int64_t>(granule - opusPreSkip_, 0);
    // A granule position is any 63-bit number: clamp instead of overflowing.
    std::int64_t seconds = granule / track_.clock;
    // A granule of 441,050 at 44,100 Hz is 10 s and 50 samples, giving 10,000 + 50 × 1000 / 44100
    // = 10,001 ms.
    info_.durationMs = seconds >= INT32_MAX / 1000
                           ? INT32_MAX
                           : static_cast<std::int32_t>(seconds * 1000 + granule % track_.clock * 1000 / track_.clock);
    stream_.totalFrames = static_cast<std::int32_t>(std::min<std::int64_t>(granule, INT32_MAX));
  }
  stream_.mediaDataOffset = dataOffset;
  stream_.mediaDataSize = file_.size() - dataOffset;
  if (track_.bitRate <= 0 && info_.durationMs > 0)
    track_.bitRate = static_cast<std::int32_t>(stream_.mediaDataSize * 8000 / info_.durationMs);
  stream_.largestSample = 65307;  // the largest packet one page can carry
  // The Speex frame size, else 2048 samples, times channels times 2 bytes: 2048 × 2 × 2 = 8,192.
  std::int64_t decoded = std::int64_t(frameSize_ > 0 ? frameSize_ : 2048) * std::max(track_.channels, 1) * 2;
  stream_.decodedFrameSize = static_cast<std::int32_t>(std::min<std::int64_t>(decoded, INT32_MAX));
  // lastGranule moved the file, so it is put back at the media.
  file_.seek(dataOffset);
  resync();
  return dataOffset;
}

void OGGContainer::resync() {
  ready_.clear();
  partial_.clear();
}

int OGGContainer::readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) {
  // Reading needs a successful parse, which sets the media offset.
  if (!file_.isOpen() || stream_.mediaDataOffset == 0) return kReadNotSupported;
  OggPage page;
  int pages = 0;
  while (ready_.empty()) {
    // After a jump the cursor may sit inside a page: find the next capture pattern.
    if (++pages > kMaxHeaderPages) return kReadEnd;
    std::int64_t at = file_.tell();
    if (!readPage(file_, page)) {
      std::uint8_t probe[4];
      bool found = false;
      // After a bad page the search moves byte by byte from one past the failed start, for at most
      // about one page span, and the half-built packet is dropped.
      for (std::int64_t p = at + 1; p + 27 <= file_.size() && p - at < 65536 + 27 + 255; ++p) {
        if (file_.seek(p) && file_.readExact(probe, 4) && std::memcmp(probe, "OggS", 4) == 0) {
          file_.seek(p);
          found = true;
          break;
        }
      }
      if (!found) return kReadEnd;
      partial_.clear();
      continue;
    }
    if (page.serial != serial_) continue;
    std::int64_t after = file_.tell();
    std::int64_t body = page.bodyOffset;
    for (std::uint8_t lace : page.lacing) {
      // A packet that would exceed kMaxHeaderPacket is discarded, and this lace is skipped.
      if (partial_.size() + lace > kMaxHeaderPacket) {
        partial_.clear();
        body += lace;
        continue;
      }
      std::size_t old = partial_.size();
      partial_.resize(old + lace);
      if (!file_.seek(body) || !file_.readExact(partial_.data() + old, lace)) return kReadEnd;
      body += lace;
      if (lace < 255) {
        ready_.push_back(std::move(partial_));
        partial_.clear();
      }
    }
    // Packets handed out until the next page is read report this page's granule.
    pageGranule_ = page.granule;
    file_.seek(after);
  }
  std::vector<std::uint8_t>& next = ready_.front();
  // A packet larger than the buffer returns -2 and stays queued, so the call can be retried with a
  // larger buffer.
  if (static_cast<std::int64_t>(next.size()) > length) return -2;
  if (!next.empty()) std::memcpy(buffer, next.data(), next.size());
  int size = static_cast<int>(next.size());
  ready_.pop_front();
  if (track) *track = 0;
  // A negative granule, as on pages where no packet ends, is reported as 0.
  if (time) *time = static_cast<std::uint64_t>(std::max<std::int64_t>(pageGranule_, 0));
  return size;
}

}  // namespace media
