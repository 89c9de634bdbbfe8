/*
 * Walks the top-level boxes of an MP4 stream that arrives in chunks of any size. A state machine
 * handles each chunk: Header gathers 8 or 16 header bytes across chunks, Skip passes over a
 * payload, and Moov buffers the whole movie box for onMoov_. pushHeader reads from the stream's
 * start and stops at the media data. It returns kMediaFirst when no movie box has come yet, and
 * pushTail then resumes at a given offset after the media data to look for one. pos_ holds the
 * absolute stream offset throughout.
 */
#include "media/mp4/header_walker.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "media/mp4/box.h"
#include "media/mp4/mp4_movie.h"

namespace media::mp4 {

int HeaderWalker::pushHeader(const std::uint8_t* data, std::size_t length) {
  // A RIFF signature at the very first bytes is reported before any box is parsed.
  if (firstBox_ && pos_ == 0 && length >= 4 && std::memcmp(data, "RIFF", 4) == 0) return kRiff;
  // The brand is the four bytes at offset 8, whichever box holds them.
  for (std::size_t k = 0; k < length && pos_ + k < 12; ++k) first_[pos_ + k] = data[k];
  if (brand_ == 0 && pos_ + length >= 12)
    brand_ = (std::uint32_t(first_[8]) << 24) | (first_[9] << 16) | (first_[10] << 8) | first_[11];
  return walk(data, length, false);
}

int HeaderWalker::pushTail(const std::uint8_t* data, std::size_t length, std::uint64_t startOffset) {
  if (!tailStarted_) {
    tailStarted_ = true;
    state_ = State::Header;
    headerLength_ = 0;
    pos_ = startOffset;
  }
  int rc = walk(data, length, true);
  // Everything after the media data arrived and held no movie box.
  if (rc == kMore && state_ != State::Moov && streamSize_ && pos_ >= streamSize_) return kMalformed;
  return rc;
}

int HeaderWalker::walk(const std::uint8_t* data, std::size_t length, bool tail) {
  std::size_t i = 0;
  while (i < length) {
    switch (state_) {
      case State::Header: {
        if (headerLength_ == 0) boxStart_ = pos_;
        // A size field of 1 means a 64-bit size follows: the header is 16 bytes then.
        auto needed = [this] {
          // The second eight bytes are only awaited once the 32-bit size field reads 1.
          const bool wide = headerLength_ >= 8 && header_[0] == 0 && header_[1] == 0 && header_[2] == 0 && header_[3] == 1;
          return std::size_t(wide ? 16 : 8);
        };
        const std::size_t n = std::min(needed() - headerLength_, length - i);
        std::memcpy(header_.data() + headerLength_, data + i, n);
        headerLength_ += n;
        i += n;
        pos_ += n;
        // An incomplete header waits for the next chunk, its bytes kept in header_.
        if (headerLength_ < needed()) break;
        int rc = onHeaderComplete(tail);
        if (rc != 0) return rc;
        break;
      }
      case State::Skip: {
        // Payloads are passed over chunk by chunk, never stored.
        const std::uint64_t n = std::min<std::uint64_t>(skipLeft_, length - i);
        skipLeft_ -= n;
        i += static_cast<std::size_t>(n);
        pos_ += n;
        if (skipLeft_ == 0) state_ = State::Header, headerLength_ = 0;
        break;
      }
      case State::Moov: {
        const std::size_t n = std::min(moovNeeded_ - moov_.size(), length - i);
        moov_.insert(moov_.end(), data + i, data + i + n);
        i += n;
        pos_ += n;
        if (moov_.size() < moovNeeded_) break;
        int rc = onMoov_(moov_);
        moov_.clear();
        moov_.shrink_to_fit();
        // The buffer is freed before onMoov_'s result is checked, whatever that result is.
        if (rc < 0) return kMalformed;
        moovDone_ = true;
        // From the tail the movie box is all that is wanted, so the walk stops; from the head it
        // goes on to the media data.
        if (tail) return kReady;
        state_ = State::Header;
        headerLength_ = 0;
        break;
      }
    }
  }
  return kMore;
}

int HeaderWalker::onHeaderComplete(bool tail) {
  // Without a known stream size, a size-0 box is taken to run to the largest offset.
  const std::uint64_t toEnd = streamSize_ > boxStart_ ? streamSize_ - boxStart_ : std::numeric_limits<std::uint64_t>::max();
  BoxHeader h;
  if (!readBoxHeader({header_.data(), headerLength_}, toEnd, h)) return kMalformed;
  if (!tail && firstBox_) {
    firstBox_ = false;
    // From the head, the first box must be ftyp or moov, or the stream is not MP4.
    if (h.type != fourcc("ftyp") && h.type != fourcc("moov")) return kNotMp4;
  }
  const std::uint64_t payload = h.size - h.headerSize;
  // Bytes of a 64-bit size already taken belong to the header; a short header read as 16 bytes is
  // impossible because the second half is only read when the size says 1.
  headerLength_ = 0;
  if (h.type == fourcc("moov")) {
    // kMaxMoovSize bounds the buffer before anything is reserved.
    if (h.size > kMaxMoovSize) return kMalformed;
    moov_.reserve(static_cast<std::size_t>(h.size));
    // The buffer starts with the header bytes, so onMoov_ receives the whole box.
    moov_.assign(header_.begin(), header_.begin() + h.headerSize);
    moovNeeded_ = static_cast<std::size_t>(h.size);
    state_ = State::Moov;
    return 0;
  }
  if (h.type == fourcc("mdat") && !tail) {
    mediaSeen_ = true;
    // pos_ is now just past the mdat header, so mediaOffset_ is where its payload begins.
    mediaOffset_ = pos_;
    mediaSize_ = payload;
    // Either way the head walk stops here; pushHeader never reads the mdat payload.
    return moovDone_ ? kReady : kMediaFirst;
  }
  skipLeft_ = payload;
  // An empty payload goes straight back to reading the next header.
  state_ = payload ? State::Skip : State::Header;
  return 0;
}

}  // namespace media::mp4
