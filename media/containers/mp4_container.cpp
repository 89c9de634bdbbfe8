/*
 * Reads MP4 movies in two ways that share one parsed movie_ and one sample cursor_. In file mode,
 * parse finds the top-level moov and mdat boxes, loads moov whole and hands it to takeMoov, which
 * runs the box parser and then buildRecords. readFrame then pulls samples in the cursor's order.
 * In push mode, push routes the header, tail and media phases: the header walker calls takeMoov
 * once it holds moov, and pushMedia collects each sample's bytes in sampleBuffer_, anchored at
 * bufferStart_, before passing the sample to the sink. offsetForTime and timeAtOffset map between
 * times and the sync points of the track that seekTrack picks.
 */
#include "media/containers/mp4_container.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "media/containers/codec.h"
#include "media/mp4/box.h"
#include "media/mp4/moov_parser.h"
#include "media/mp4/nal_prefix.h"

namespace media {
namespace {

// Maps the track's AAC object type to the container's profile code; any type not listed gets
// kProfileDefault.
std::int32_t aacProfile(std::uint8_t objectType) {
  switch (objectType) {
    case 1: return 2007;
    case 2: return 2006;
    case 5: return 2004;
    case 29: return 2005;
    case 64: return 2000;
    case 65: return 2001;
    default: return kProfileDefault;
  }
}

// The same mapping for the H.264 profile byte; unlisted values get kProfileDefault.
std::int32_t h264Profile(std::uint8_t profileIdc) {
  switch (profileIdc) {
    case 44: return 3015;
    case 77: return 3004;
    case 88: return 3005;
    case 100: return 3006;
    case 110: return 3009;
    case 122: return 3010;
    case 244: return 3011;
    default: return kProfileDefault;
  }
}

TrackType typeOf(char kind) {
  switch (kind) {
    case 'v': return TrackType::Video;
    case 's': return TrackType::Audio;
    case 'h': return TrackType::Hint;
    default: return TrackType::Other;
  }
}

// Caps an unsigned count at INT32_MAX so it fits the signed record fields, e.g. 3,000,000,000
// becomes 2,147,483,647.
std::int32_t clampInt(std::uint64_t v) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

// Top-level box scan of a file: the first box of `type` at or after `from`.
bool findTopLevel(MediaFile& file, std::uint32_t type, mp4::BoxHeader& found, std::int64_t& at) {
  // The scan always starts at offset 0 and hops from box to box by each header's size, stopping
  // when fewer than 8 bytes, the smallest box header, remain.
  std::int64_t pos = 0;
  // Sixteen bytes cover a header with a 64-bit size; near the end of the file fewer may be read,
  // and readBoxHeader gets only those.
  std::uint8_t raw[16];
  while (file.size() - pos >= 8) {
    if (!file.seek(pos)) return false;
    const std::size_t got = file.read(raw, sizeof raw);
    mp4::BoxHeader h;
    if (!mp4::readBoxHeader({raw, got}, static_cast<std::uint64_t>(file.size() - pos), h)) return false;
    if (h.type == type) {
      found = h;
      at = pos;
      return true;
    }
    // A box that claims more bytes than the file has left ends the scan as not found rather than
    // jumping past the end.
    if (h.size > static_cast<std::uint64_t>(file.size() - pos)) return false;
    pos += static_cast<std::int64_t>(h.size);
  }
  return false;
}

}  // namespace

MP4Container::MP4Container() { reset(); }
MP4Container::~MP4Container() = default;

void MP4Container::reset() {
  AudioContainer::reset();
  stream_.trackCount = 0;
  movie_ = mp4::Movie{};
  tracks_.clear();
  cursor_.reset();
  mediaEnd_ = 0;
  walker_.reset();
  sampleBuffer_.clear();
  bufferStart_ = 0;
  ready_ = false;
}

bool MP4Container::open(const std::string& path, const char* mode) { return AudioContainer::open(path, mode); }

bool MP4Container::openMemory(std::span<const std::uint8_t> bytes) { return AudioContainer::openMemory(bytes); }

// Only the push-reserve option is stored. Other ids, null tables and non-positive counts leave the
// stored table unchanged, and at most 64 values are copied.
void MP4Container::setOption(int id, const int* values, int count) {
  if (id != kOptionPushReserve || !values || count <= 0) return;
  options_.assign(values, values + std::min(count, 64));
}

const TrackInfo* MP4Container::trackInfo(int index) const {
  return index >= 0 && index < static_cast<int>(tracks_.size()) ? &tracks_[index] : nullptr;
}

void MP4Container::setStreamSize(std::int64_t size) {
  stream_.streamSize = info_.streamSize = size;
  // The trailing size can only be derived once the end of the media data box is known and lies
  // within the stream.
  if (mediaEnd_ && size >= mediaEnd_) stream_.trailingSize = size - mediaEnd_;
}

std::int64_t MP4Container::parse() {
  if (!file_.isOpen()) return kErrNoMovie;
  const std::int64_t size = file_.size();
  if (size <= 0) return mp4::kErrEmptyFile;
  movie_ = mp4::Movie{};
  movie_.fileSize = static_cast<std::uint64_t>(size);
  std::uint8_t brand[4];
  // Reads the four bytes at offset 8, which follow an 8-byte first box header; if they can't be
  // read, the brand keeps the value of a fresh Movie.
  if (file_.seek(8) && file_.readExact(brand, 4)) movie_.majorBrand = be32(brand);

  mp4::BoxHeader moovHeader, mdatHeader;
  std::int64_t moovAt = 0, mdatAt = 0;
  // moov is required; mdat is optional and only feeds the media size and the trailing size.
  if (!findTopLevel(file_, mp4::fourcc("moov"), moovHeader, moovAt)) return mp4::kErrMoovBox;
  if (findTopLevel(file_, mp4::fourcc("mdat"), mdatHeader, mdatAt)) {
    stream_.mediaDataSize = static_cast<std::int64_t>(mdatHeader.size - mdatHeader.headerSize);
    mediaEnd_ = mdatAt + static_cast<std::int64_t>(mdatHeader.size);
    stream_.trailingSize = size - mediaEnd_;
  }
  // The whole moov box, header included, is loaded into memory, so its size is bounded both by
  // kMaxMoovSize and by what the file still holds after it.
  if (moovHeader.size > mp4::kMaxMoovSize || moovHeader.size > static_cast<std::uint64_t>(size - moovAt)) {
    std::fputs(moovHeader.size > mp4::kMaxMoovSize ? "fail to alloc memory\n" : "moov box read wrong size\n", stdout);
    return mp4::kErrMoovRead;
  }
  file_.seek(moovAt);
  std::vector<std::uint8_t> moov = file_.readBytes(static_cast<std::size_t>(moovHeader.size));
  if (moov.size() != moovHeader.size) {
    std::fputs("moov box read wrong size\n", stdout);
    return mp4::kErrMoovRead;
  }
  const int rc = takeMoov(moov);
  if (rc < 0) return rc;
  // Leaves the file at the first chunk so that the readFrame calls that follow start reading
  // without a seek.
  file_.seek(stream_.mediaDataOffset);
  return stream_.mediaDataOffset;
}

// Used both by file-mode parse and by the header walker's callback; on success the records are
// rebuilt and the cursor returns to the first sample.
int MP4Container::takeMoov(std::span<const std::uint8_t> moov) {
  const int rc = mp4::parseMoov(moov, movie_);
  if (rc < 0) return rc;
  buildRecords();
  cursor_.reset();
  return 0;
}

void MP4Container::buildRecords() {
  tracks_.clear();
  // Starts at the largest value so that any real chunk offset replaces it; it survives only when
  // no track has both chunks and samples.
  std::uint64_t firstMedia = std::numeric_limits<std::uint64_t>::max();
  std::uint32_t largest = 0;
  std::int64_t decodedSize = 0;
  for (const mp4::Track& t : movie_.tracks) {
    TrackInfo r;
    r.type = typeOf(t.kind);
    r.codec = t.codec;
    r.profile = t.codec == CCFT_CODEC_MP4_AAC ? aacProfile(t.profile)
                : t.codec == CCFT_CODEC_H264  ? h264Profile(t.profile)
                                              : kProfileDefault;
    // An H.264 track with either parameter set stores them. Otherwise an audio specific config is
    // stored with its channel and frequency values appended, and only without one is the raw
    // config used.
    if (t.codec == CCFT_CODEC_H264 && (!t.sps.empty() || !t.pps.empty())) {
      r.config.setH264ParameterSets(t.sps, t.pps);
    } else if (!t.audioSpecificConfig.empty()) {
      r.config.append(CodecConfig::AacConfig, t.audioSpecificConfig);
      r.config.appendValue(t.aacChannelConfig);
      r.config.appendValue(t.aacFrequency);
    } else if (!t.rawConfig.empty()) {
      r.config.append(CodecConfig::RawConfig, t.rawConfig);
    }
    r.bitRate = clampInt(t.maxBitRate ? t.maxBitRate : t.avgBitRate);
    // Samples per second of media time: 900 samples over a media duration of 90000 at time scale
    // 3000, i.e. 30 s, give 30.
    if (t.mediaDuration && t.timeScale)
      r.rate = static_cast<float>(t.sampleCount / (static_cast<double>(t.mediaDuration) / t.timeScale));
    r.clock = clampInt(t.clock());
    // Non-sound tracks carry their width and height in the channels and bitsPerSample fields.
    r.channels = t.kind == 's' ? t.channels : t.width;
    r.bitsPerSample = t.kind == 's' ? t.bitsPerSample : t.height;
    // The average distance between sync samples, taken from the last sync sample number: sync
    // samples 1, 31 and 61 give 61 / 2 = 30. Fewer than two sync points, or no sync table, give
    // 300.
    r.keyFrameInterval = t.hasSyncTable && t.sync.size() >= 2
                             ? static_cast<std::int32_t>(t.sync.back().sample / (t.sync.size() - 1))
                             : 300;
    r.extraMetadata = movie_.dolbyMetadata;
    if (!t.chunkOffsets.empty() && t.sampleCount) firstMedia = std::min(firstMedia, t.chunkOffsets[0]);
    largest = std::max(largest, t.largestSize);
    // A later sized video track overwrites an earlier one; the estimate is four bytes per pixel,
    // e.g. 1280 x 720 gives 3,686,400.
    if (t.kind == 'v' && t.width && t.height) decodedSize = std::int64_t(t.width) * t.height * 4;
    tracks_.push_back(std::move(r));
  }
  // Without a sized video track, the first sound track estimates the decoded size of its largest
  // sample: 1024 bytes at 128,000 bit/s last 0.064 s, which is 2822.4 samples at 44,100 Hz and
  // 11,289 bytes at 2 channels of 16 bits. 131072 is used when no bit rate is given, and the
  // result is capped at 2e9.
  if (decodedSize == 0) {
    for (const mp4::Track& t : movie_.tracks) {
      if (t.kind != 's') continue;
      const double bitRate = t.maxBitRate ? t.maxBitRate : t.avgBitRate ? t.avgBitRate : 131072;
      decodedSize = static_cast<std::int64_t>(std::min(
          2e9, double(t.largestSize) * t.sampleRate * 8 / bitRate * t.channels * t.bitsPerSample / 8));
      break;
    }
  }
  stream_.trackCount = static_cast<std::int32_t>(tracks_.size());
  stream_.totalFrames = clampInt(movie_.order.size());
  stream_.largestSample = clampInt(largest);
  stream_.decodedFrameSize = static_cast<std::int32_t>(decodedSize);
  stream_.mediaDataOffset = firstMedia == std::numeric_limits<std::uint64_t>::max() ? 0 : static_cast<std::int64_t>(firstMedia);
  // Duration in milliseconds from the movie time scale, e.g. 90000 at 600 gives 150,000.
  info_.durationMs = movie_.timeScale ? clampInt(movie_.duration * 1000 / movie_.timeScale) : 0;
}

// Returns -1 when the sample is not H.264 or has no NAL lengths, which tells the caller to use the
// bytes as stored.
long MP4Container::convertSample(const mp4::Track& t, std::uint8_t* data, std::uint32_t size, std::uint8_t* out,
                                 std::size_t capacity) {
  if (t.codec != CCFT_CODEC_H264 || t.nalLengthSize == 0) return -1;  // nothing to convert
  // Four-byte lengths are rewritten in place in `data`, so the size stays the same; any other
  // length size is expanded into `out`, whose capacity bounds the result.
  if (t.nalLengthSize == 4)
    return mp4::lengthPrefixesToStartCodes(data, size) < 0 ? long{mp4::kErrNalLength} : static_cast<long>(size);
  return mp4::expandLengthPrefixes(data, size, t.nalLengthSize, out, capacity);
}

int MP4Container::readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) {
  mp4::SampleRef s;
  if (!cursor_.peek(movie_, s)) return kReadEnd;
  // The buffer must hold the stored size. The cursor has not moved yet, so the call can be
  // repeated with a larger buffer.
  if (!buffer || length < 0 || s.size > static_cast<std::uint32_t>(length)) return kErrBufferTooSmall;
  const mp4::Track& t = movie_.tracks[s.track];
  // The file is repositioned only when the sample doesn't start where the last read ended, so
  // samples stored back to back are read without seeking.
  if (static_cast<std::uint64_t>(file_.tell()) != s.offset && !file_.seek(static_cast<std::int64_t>(s.offset)))
    return kReadEnd;
  // Short NAL lengths grow when replaced by start codes, so the stored bytes go to expanded_ and
  // the converted sample is written to the caller's buffer.
  const bool expand = t.codec == CCFT_CODEC_H264 && t.nalLengthSize && t.nalLengthSize != 4;
  std::uint8_t* target = buffer;
  if (expand) {
    expanded_.resize(s.size);
    target = expanded_.data();
  }
  if (!file_.readExact(target, s.size)) return kReadEnd;  // the file ends inside the sample
  // The cursor advances before conversion, so the next call moves on even when this sample fails
  // to convert.
  cursor_.advance(movie_);
  if (track) *track = s.track;
  if (time) *time = s.time;
  long n = convertSample(t, target, s.size, buffer, static_cast<std::size_t>(length));
  if (n == -1) return static_cast<int>(s.size);
  if (n == -2) return kErrBufferTooSmall;
  return n < 0 ? mp4::kErrNalLength : static_cast<int>(n);
}

int MP4Container::seekTrack() const {
  int sound = -1;
  for (std::size_t i = 0; i < movie_.tracks.size(); ++i) {
    // The first video track with samples wins at once; the first sound track with samples is kept
    // only as the fallback.
    if (movie_.tracks[i].kind == 'v' && movie_.tracks[i].sampleCount) return static_cast<int>(i);
    if (movie_.tracks[i].kind == 's' && movie_.tracks[i].sampleCount && sound < 0) sound = static_cast<int>(i);
  }
  return sound;
}

std::int64_t MP4Container::offsetForTime(float seconds) {
  const int ti = seekTrack();
  if (ti < 0) return stream_.mediaDataOffset;
  const mp4::Track& t = movie_.tracks[ti];
  if (t.sync.empty()) return stream_.mediaDataOffset;
  // NaN, infinite and negative times become 0; the media time is capped at 1.8e19, just under the
  // uint64 range.
  const double s = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  const std::uint64_t mediaTime = static_cast<std::uint64_t>(std::min(s * t.timeScale, 1.8e19));
  const std::uint32_t target = mp4::sampleAtTime(t, mediaTime);
  // The last sync point at or before the sample that holds the time (the first one when none is).
  auto it = std::upper_bound(t.sync.begin(), t.sync.end(), target,
                             [](std::uint32_t n, const mp4::SyncPoint& p) { return n < p.sample; });
  // With sync samples 1, 31 and 61 and a target of 45, upper_bound lands on 61 and the step back
  // chooses 31; a target before the first sync sample gets the first one.
  const mp4::SyncPoint* point = it == t.sync.begin() ? &t.sync.front() : &*(it - 1);
  // A negative offset means the sync point has no known file position; the last sync point is
  // tried instead.
  if (point->offset < 0) point = &t.sync.back();
  // If no usable point exists, or the cursor can't be placed on it, both the cursor and the file
  // go back to the start of the media.
  if (point->offset < 0 || !cursor_.moveTo(movie_, ti, point->sample)) {
    cursor_.reset();
    file_.seek(stream_.mediaDataOffset);
    return stream_.mediaDataOffset;
  }
  file_.seek(point->offset);
  // Push mode continues from there.
  sampleBuffer_.clear();
  // Anchors push mode at the sync sample, so pushMedia expects the next pushed bytes to start
  // there.
  bufferStart_ = static_cast<std::uint64_t>(point->offset);
  return point->offset;
}

float MP4Container::timeAtOffset(std::int64_t offset) {
  const int ti = seekTrack();
  if (ti < 0) return 0;
  const mp4::Track& t = movie_.tracks[ti];
  const mp4::SyncPoint* found = nullptr;
  // Picks the sync point with the smallest offset at or after `offset`, whatever order the table
  // is in.
  for (const mp4::SyncPoint& p : t.sync)
    if (p.offset >= offset && (!found || p.offset < found->offset)) found = &p;
  if (!found || !t.timeScale) return 0;
  // The sync sample's start: the end time of the sample before it.
  mp4::TimeCursor time;
  std::uint64_t start = 0;
  // Steps the time cursor over every sample before the sync sample: for sample 31 it makes 30
  // steps, and the end time of the last step is the start. The cost grows with the sample number.
  for (std::uint32_t n = 1; n < found->sample; ++n) start = time.next(t);
  return static_cast<float>(static_cast<double>(start) / t.timeScale);
}

double MP4Container::seek(double seconds, std::int64_t* positions) {
  const std::int64_t offset = offsetForTime(static_cast<float>(seconds));
  if (positions) {
    // Positions are written only for sound and video tracks among the first trackLimit() tracks,
    // as the requested seconds times the track clock, e.g. 2.5 s at 90000 gives 225,000.
    for (std::size_t i = 0; i < movie_.tracks.size() && i < static_cast<std::size_t>(trackLimit()); ++i)
      if (movie_.tracks[i].kind == 's' || movie_.tracks[i].kind == 'v')
        positions[i] = static_cast<std::int64_t>(seconds * movie_.tracks[i].clock());
  }
  // Returns the time of the sync point actually reached, which can lie before the requested time.
  return timeAtOffset(offset);
}

void MP4Container::resync() {
  // Drops a partly collected sample. The next pushed bytes are taken to start at the cursor's next
  // sample, or at the old anchor when no sample is left.
  sampleBuffer_.clear();
  mp4::SampleRef s;
  bufferStart_ = cursor_.peek(movie_, s) ? s.offset : bufferStart_;
}

void MP4Container::releasePushBuffer() {
  sampleBuffer_.clear();
  sampleBuffer_.shrink_to_fit();
}

bool MP4Container::close() {
  // Dropping the walker makes the next header push create a new one.
  walker_.reset();
  return AudioContainer::close();
}

int MP4Container::push(int phase, const std::uint8_t* data, int length) {
  if (!data || length < 0) return kPushMalformed;
  switch (phase) {
    case kPhaseHeader: return pushHeader(data, length);
    case kPhaseTail: return pushTail(data, length);
    case kPhaseMedia: return pushMedia(data, length);
    default: return kPushMalformed;
  }
}

int MP4Container::pushHeader(const std::uint8_t* data, int length) {
  if (!walker_) {
    // Created on the first header push. Its callback records the brand and the stream size on the
    // movie before takeMoov parses the moov box the walker found.
    walker_ = std::make_unique<mp4::HeaderWalker>([this](std::span<const std::uint8_t> moov) {
      movie_.majorBrand = walker_->brand();
      movie_.fileSize = stream_.streamSize > 0 ? static_cast<std::uint64_t>(stream_.streamSize) : 0;
      return takeMoov(moov);
    });
  }
  walker_->setStreamSize(stream_.streamSize > 0 ? static_cast<std::uint64_t>(stream_.streamSize) : 0);
  const int rc = walker_->pushHeader(data, static_cast<std::size_t>(length));
  if (rc == mp4::HeaderWalker::kMediaFirst || rc == mp4::HeaderWalker::kReady) {
    mediaEnd_ = static_cast<std::int64_t>(walker_->mediaEnd());
    stream_.mediaDataSize = static_cast<std::int64_t>(walker_->mediaSize());
    if (stream_.streamSize >= mediaEnd_) stream_.trailingSize = stream_.streamSize - mediaEnd_;
  }
  // mdat came before moov, so only the header event fires; pushTail must then deliver the trailing
  // moov.
  if (rc == mp4::HeaderWalker::kMediaFirst) {
    // Until the tracks are known, the media data box is where the media starts.
    stream_.mediaDataOffset = static_cast<std::int64_t>(walker_->mediaOffset());
    if (sink_) sink_->onHeader();
    return rc;
  }
  // moov was parsed: media collection begins at the first chunk, and the header event fires before
  // the ready event.
  if (rc == mp4::HeaderWalker::kReady) {
    ready_ = true;
    bufferStart_ = static_cast<std::uint64_t>(stream_.mediaDataOffset);
    if (sink_) sink_->onHeader();
    if (sink_) sink_->onReady();
    return rc;
  }
  // Any other walker code is reported as malformed.
  if (rc == kPushRiff || rc == kPushNotMp4 || rc == kPushMore) return rc;
  return kPushMalformed;
}

int MP4Container::pushTail(const std::uint8_t* data, int length) {
  // The tail phase is allowed only after the media data box came first and before the tracks are
  // ready.
  if (!walker_ || !walker_->mediaSeen() || ready_) return kPushMalformed;
  walker_->setStreamSize(stream_.streamSize > 0 ? static_cast<std::uint64_t>(stream_.streamSize) : 0);
  const int rc = walker_->pushTail(data, static_cast<std::size_t>(length), walker_->mediaEnd());
  if (rc == mp4::HeaderWalker::kReady) {
    ready_ = true;
    bufferStart_ = static_cast<std::uint64_t>(stream_.mediaDataOffset);
    if (sink_) sink_->onReady();
    return rc;
  }
  return rc == kPushMore ? rc : kPushMalformed;
}

int MP4Container::pushMedia(const std::uint8_t* data, int length) {
  if (!ready_) return kPushMalformed;
  // A sample may be at most the largest sample in the tables plus two read units: with a largest
  // sample of 50,000 and the default unit of 102,400, that is 254,800 bytes.
  const std::size_t capacity = static_cast<std::size_t>(stream_.largestSample) + 2u * static_cast<std::size_t>(readUnit());
  std::size_t used = 0;
  const std::size_t total = static_cast<std::size_t>(length);
  // Each pass emits one complete sample. The loop returns kPushMore when the input runs out in the
  // middle of a sample or a gap, and kPushEnd once the cursor is exhausted, ignoring any input
  // left.
  for (;;) {
    mp4::SampleRef s;
    if (!cursor_.peek(movie_, s)) return kPushEnd;
    if (s.offset < bufferStart_) return kPushMalformed;  // samples overlap: the tables lie
    if (s.offset > bufferStart_) {
      // Bytes between samples (or before the first one after a jump) are not media.
      const std::uint64_t gap = s.offset - bufferStart_;
      const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(gap, sampleBuffer_.size()));
      sampleBuffer_.erase(sampleBuffer_.begin(), sampleBuffer_.begin() + static_cast<std::ptrdiff_t>(dropped));
      bufferStart_ += dropped;
      // Once the buffer is used up, the rest of the gap is skipped in the input: with the anchor
      // at 1000, the next sample at 1016 and 10 new bytes, all 10 are skipped and kPushMore is
      // returned; the next call skips the other 6.
      if (sampleBuffer_.empty() && bufferStart_ < s.offset) {
        const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(s.offset - bufferStart_, total - used));
        used += skip;
        bufferStart_ += skip;
        if (bufferStart_ < s.offset) return kPushMore;
      }
    }
    if (s.size > capacity) return kPushMalformed;
    // Bytes are appended only up to the sample's size, so bytes of the next sample stay in the
    // input for the next pass.
    if (sampleBuffer_.size() < s.size) {
      const std::size_t take = std::min<std::size_t>(s.size - sampleBuffer_.size(), total - used);
      sampleBuffer_.insert(sampleBuffer_.end(), data + used, data + used + take);
      used += take;
      if (sampleBuffer_.size() < s.size) return kPushMore;
    }
    const mp4::Track& t = movie_.tracks[s.track];
    const std::uint8_t* out = sampleBuffer_.data();
    long n = s.size;
    // expanded_ is sized to the bound for this length size; a sample with four-byte lengths is
    // rewritten inside sampleBuffer_ and emitted from there.
    if (t.codec == CCFT_CODEC_H264 && t.nalLengthSize) {
      expanded_.resize(mp4::expandedSizeBound(s.size, t.nalLengthSize));
      n = convertSample(t, sampleBuffer_.data(), s.size, expanded_.data(), expanded_.size());
      if (n < 0) return kPushMalformed;
      if (t.nalLengthSize != 4) out = expanded_.data();
    }
    cursor_.advance(movie_);
    sampleBuffer_.clear();
    // The anchor moves just past the sample so the next pass measures its gap from there.
    bufferStart_ = s.offset + s.size;
    if (sink_) sink_->onFrame(s.track, s.time, out, static_cast<int>(n));
  }
}

}  // namespace media
