/*
 * Reads MPEG audio files. parse skips an ID3v2 tag and an ID3v1 trailer, locks onto the second
 * byte of the first frame header, and works out the frame count and duration; readFrame then
 * returns one frame per call. findFrame records the byte it matched in foundSync_, which parse
 * copies into lockedSync_, and from then on searches accept only that exact byte. audioEnd_ keeps
 * every search out of the ID3v1 trailer.
 */
#include "media/containers/mp3_container.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/containers/codec.h"
#include "media/containers/id3_tag.h"

namespace media {

void MP3Container::reset() {
  AudioContainer::reset();
  lockedSync_ = 0;
  firstFrame_ = audioEnd_ = framesRead_ = 0;
  samplesPerFrame_ = 0;
  resyncPending_ = false;
}

// Looks for 0xFF followed by the locked second byte (or, before locking, any byte isLayer3SyncByte
// accepts) where the four bytes decode as a header. The window holds limitBytes + 3 bytes so every
// candidate has its full header, capped at audioEnd_. kErrNoFrameEnd means the search reached the
// audio end; kErrNoFrameScan means the window ran out first.
std::int64_t MP3Container::findFrame(std::int64_t from, std::int64_t limitBytes, MpegAudioHeader& out) {
  if (from >= audioEnd_) return kErrNoFrameEnd;
  // The window covers `limitBytes` candidate positions plus the three bytes after the last one.
  std::int64_t want = std::min(limitBytes + 3, audioEnd_ - from);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(want));
  if (!file_.seek(from) || !file_.readExact(window.data(), window.size())) return kErrNoFrameEnd;
  for (std::size_t i = 0; i + 4 <= window.size(); ++i) {
    if (window[i] != 0xFF) continue;
    std::uint8_t second = window[i + 1];
    if (lockedSync_ ? second != lockedSync_ : !isLayer3SyncByte(second)) continue;
    auto header = MpegAudioHeader::decode(&window[i]);
    if (!header) continue;
    out = *header;
    foundSync_ = second;
    return from + static_cast<std::int64_t>(i);
  }
  return from + want >= audioEnd_ ? kErrNoFrameEnd : kErrNoFrameScan;
}

std::int64_t MP3Container::parse() {
  if (!file_.isOpen()) return kErrShortFile;
  const std::int64_t size = file_.size();
  std::uint8_t head[10];
  if (size < 11 || !file_.seek(0) || !file_.readExact(head, sizeof head)) return kErrShortFile;

  audioEnd_ = size;
  // An ID3v1 trailer is cut off the audio, so its 128 bytes are never searched for frames.
  if (readId3v1(file_, info_)) audioEnd_ = size - 128;

  std::int64_t tagLength = 0;
  if (auto id3 = decodeId3v2Header(head)) {
    tagLength = id3->length;
    readId3v2Frames(file_, *id3, info_);
  }

  MpegAudioHeader h;
  // The search starts right after the ID3v2 tag (offset 0 without one), and on a miss parse
  // returns findFrame's negative code.
  std::int64_t frame = findFrame(tagLength, kSearchWindow, h);
  if (frame < 0) return frame;
  lockedSync_ = foundSync_;
  firstFrame_ = frame;
  samplesPerFrame_ = h.samplesPerFrame;

  // A Xing (VBR) or Info (CBR, written by LAME) header inside the first frame gives the exact count.
  std::int64_t frameCount = 0;
  std::int64_t inFrame = std::min<std::int64_t>(h.frameBytes, audioEnd_ - frame);
  std::vector<std::uint8_t> first(static_cast<std::size_t>(inFrame));
  if (file_.seek(frame) && file_.readExact(first.data(), first.size())) {
    // Searches the first frame from byte 4 for the marker and reads the frame count from the
    // 32-bit value 8 bytes after it.
    for (std::size_t i = 4; i + 12 <= first.size(); ++i) {
      if (std::memcmp(&first[i], "Xing", 4) == 0 || std::memcmp(&first[i], "Info", 4) == 0) {
        frameCount = be32(&first[i + 8]);
        break;
      }
    }
  }
  const std::int64_t audioBytes = audioEnd_ - frame;
  // Without that count, the frame count is the audio bytes over the frame size plus 0.5,
  // truncated: 1,000,000 bytes with a frame size of 418 give 2389.
  if (frameCount <= 0) frameCount = static_cast<std::int64_t>(audioBytes / (h.frameSize + 0.5));

  track_.type = TrackType::Audio;
  track_.codec = h.layer == 1 ? CCFT_CODEC_MPEG_LAYER1 : h.layer == 2 ? CCFT_CODEC_MPEG_LAYER2 : CCFT_CODEC_MPEG_LAYER3;
  track_.profile = kProfileDefault;
  track_.bitRate = h.bitRate;
  track_.clock = h.sampleRate;
  track_.rate = static_cast<float>(h.sampleRate);
  track_.channels = h.channels;
  track_.bitsPerSample = 16;

  // Whole seconds first, as the play list shows durations in seconds anyway.
  std::int64_t seconds = h.samplesPerFrame * frameCount / h.sampleRate;
  info_.durationMs = static_cast<std::int32_t>(std::min<std::int64_t>(seconds * 1000, INT32_MAX));

  stream_.mediaDataOffset = tagLength;
  stream_.mediaDataSize = audioBytes;
  stream_.trailingSize = size - audioEnd_;
  stream_.totalFrames = static_cast<std::int32_t>(std::min<std::int64_t>(frameCount, INT32_MAX));
  stream_.largestSample = h.frameSize + 1;
  stream_.decodedFrameSize = h.samplesPerFrame * 4;

  // The cursor is left on the first frame so that readFrame starts there.
  file_.seek(frame);
  framesRead_ = 0;
  return tagLength;
}

// With a duration, the rate is data size over seconds: 1,000,000 bytes over 62000 ms gives about
// 16129 bytes per second. Otherwise the base class decides.
double MP3Container::bytesPerSecond() const {
  if (info_.durationMs > 0 && stream_.mediaDataSize > 0) return stream_.mediaDataSize * 1000.0 / info_.durationMs;
  return AudioContainer::bytesPerSecond();
}

// The search from the cursor skips anything up to the next header, and a frame that would run past
// audioEnd_ ends reading. framesRead_ is incremented before the time is computed, so the first
// frame reports one frame's length, for example 1152.
int MP3Container::readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) {
  if (!file_.isOpen() || lockedSync_ == 0) return kReadNotSupported;
  std::int64_t pos = file_.tell();
  if (resyncPending_ || pos < firstFrame_) {
    // After a jump, count the frames from the time of the new position.
    resyncPending_ = false;
    pos = std::max(pos, firstFrame_);
    // timeAtOffset gives seconds; multiplying by the clock and dividing by the samples per frame
    // gives frames, so 10 s at 44100 Hz with 1152-sample frames gives 382. The max guards against
    // a zero divisor.
    framesRead_ = static_cast<std::int64_t>(timeAtOffset(pos) * track_.clock / std::max(samplesPerFrame_, 1));
  }
  MpegAudioHeader h;
  std::int64_t frame = findFrame(pos, kSearchWindow, h);
  if (frame < 0) return kReadEnd;
  if (frame + h.frameBytes > audioEnd_) return kReadEnd;
  if (h.frameBytes > length) return -2;
  if (!file_.seek(frame) || !file_.readExact(buffer, static_cast<std::size_t>(h.frameBytes))) return kReadEnd;
  if (track) *track = 0;
  ++framesRead_;
  if (time) *time = static_cast<std::uint64_t>(framesRead_) * h.samplesPerFrame;
  return h.frameBytes;
}

}  // namespace media
