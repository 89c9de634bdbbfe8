/*
 * parseMoov checks the movie box header, then walks its children once. 'mvhd' gives the movie
 * clock and duration, each 'trak' becomes a Track through 'tkhd', 'mdia', 'minf' and 'stbl', and
 * 'udta' may supply a metadata blob. The table readers cut every declared entry count to the bytes
 * actually present, so a short box yields a short table rather than an error. A non-zero result
 * from a nested parser stops the walk and is returned unchanged. Only then does rebuildSampleOrder
 * derive the file's sample order from the collected tables.
 */
#include "media/mp4/moov_parser.h"

#include <cstdio>
#include <cstring>

#include "media/mp4/box.h"
#include "media/mp4/sample_table.h"

namespace media::mp4 {
namespace {

// After version and flags, version 1 has 64-bit creation and modification times (3 + 16 bytes
// skipped) and version 0 has 32-bit ones (3 + 8). A read past the payload zeroes both results
// instead of leaving half-read values.
void readHeaderTimes(std::span<const std::uint8_t> payload, std::uint32_t& timeScale, std::uint64_t& duration) {
  ByteCursor c(payload);
  const std::uint8_t version = c.u8();
  if (version == 1) {
    c.skip(3 + 16);
    timeScale = c.u32();
    duration = c.u64();
  } else {
    c.skip(3 + 8);
    timeScale = c.u32();
    duration = c.u32();
  }
  if (!c.ok()) timeScale = 0, duration = 0;
}

// Version 1 skips flags, 64-bit times, track id and a reserved word (27 bytes), version 0 the
// 32-bit forms (19). Width and height are the last two 16.16 words of the box, and only their
// integer halves are kept: bytes 01 40 00 00 give 320.
void readTkhd(std::span<const std::uint8_t> payload, Track& t) {
  ByteCursor c(payload);
  const std::uint8_t version = c.u8();
  c.skip(version == 1 ? 27 : 19);
  t.trackDuration = version == 1 ? c.u64() : c.u32();
  if (payload.size() >= 8) {
    t.width = static_cast<std::uint16_t>((payload[payload.size() - 8] << 8) | payload[payload.size() - 7]);
    t.height = static_cast<std::uint16_t>((payload[payload.size() - 4] << 8) | payload[payload.size() - 3]);
  }
}

// 'stts': runs of (count, delta). Fixed-framing tracks regroup their single run into frames.
void readStts(std::span<const std::uint8_t> payload, Track& t) {
  ByteCursor c(payload);
  c.skip(4);
  std::uint32_t count = c.u32();
  // Entries are 8 bytes, so a count larger than the bytes left is cut: 1000 claimed runs with 80
  // bytes left reads 10.
  if (!c.ok() || count > c.remaining() / 8) count = static_cast<std::uint32_t>(c.remaining() / 8);
  t.timeRuns.clear();
  t.timeRuns.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    TimeRun r;
    r.count = c.u32();
    r.delta = c.u32();
    t.timeRuns.push_back(r);
  }
  if (!t.fixedFraming) return;
  // Regrouping needs one constant delta; any other shape drops the whole time table.
  if (t.timeRuns.size() != 1) {
    std::fputs("stbl_parse error\n", stdout);
    t.timeRuns.clear();
    return;
  }
  const TimeRun one = t.timeRuns[0];
  t.timeRuns.clear();
  const std::uint32_t per = t.samplesPerFrame ? t.samplesPerFrame : kFixedFrameSamples;
  // Example: 5000 samples of delta 1 with per 1152 become 4 frames of delta 1152 plus one frame of
  // delta 392, keeping the total of 5000.
  if (one.count / per) t.timeRuns.push_back({one.count / per, one.delta * per});
  if (one.count % per) t.timeRuns.push_back({1, one.delta * (one.count % per)});
}

void readStss(std::span<const std::uint8_t> payload, Track& t) {
  ByteCursor c(payload);
  c.skip(4);
  std::uint32_t count = c.u32();
  if (!c.ok() || count > c.remaining() / 4) count = static_cast<std::uint32_t>(c.remaining() / 4);
  // Set even for an empty table, which differs from a track with no 'stss'; offsets stay -1 until
  // the sample order is rebuilt.
  t.hasSyncTable = true;
  t.sync.clear();
  t.sync.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) t.sync.push_back({c.u32(), -1});
}

// 'stsz': a constant size, or a table of sizes. The count of a constant-size table is not backed by
// any bytes, so it is bounded by the file instead (a sample cannot be larger than the file).
int readStsz(std::span<const std::uint8_t> payload, std::uint64_t fileSize, Track& t) {
  ByteCursor c(payload);
  c.skip(4);
  t.constantSize = c.u32();
  std::uint32_t count = c.u32();
  if (!c.ok()) return 0;
  t.sizes.clear();
  t.largestSize = t.constantSize;
  if (t.constantSize == 0) {
    if (count > c.remaining() / 4) count = static_cast<std::uint32_t>(c.remaining() / 4);
    t.sizes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t s = c.u32();
      t.sizes.push_back(s);
      if (s > t.largestSize) t.largestSize = s;
    }
  } else if (fileSize && std::uint64_t(count) * t.constantSize > fileSize) {
    // Example: 2-byte samples claiming 10^9 entries in a 1000-byte file are cut to 500. A fileSize
    // of 0 skips this bound.
    count = static_cast<std::uint32_t>(fileSize / t.constantSize);
  }
  if (count > kMaxTotalSamples) return kErrSyncIndex;
  t.sampleCount = count;
  if (!t.fixedFraming || t.frameSize == 0) return 0;
  // QuickTime PCM and MP3 store one entry per audio sample: group them into frames.
  const std::uint32_t per = t.samplesPerFrame ? t.samplesPerFrame : kFixedFrameSamples;
  // Example: 5000 one-byte entries of 16-bit stereo (frameSize 4608) give 4 frames and a rest of
  // 392, so sampleCount 5, constantSize 0, and sizes of four 4608s then 392*4608/1152 = 1568.
  const std::uint32_t frames = count / per, rest = count % per;
  const std::uint32_t unit = t.constantSize ? t.constantSize : 1;
  t.sampleCount = frames + (rest ? 1 : 0);
  t.constantSize = rest ? 0 : t.frameSize;
  t.sizes.clear();
  if (rest) {
    t.sizes.assign(frames, t.frameSize);
    t.sizes.push_back(rest * unit * t.frameSize / (per * unit));
  }
  t.largestSize = t.frameSize;
  return 0;
}

void readChunkOffsets(std::span<const std::uint8_t> payload, bool wide, Track& t) {
  ByteCursor c(payload);
  c.skip(4);
  std::uint32_t count = c.u32();
  const std::size_t entry = wide ? 8 : 4;
  if (!c.ok() || count > c.remaining() / entry) count = static_cast<std::uint32_t>(c.remaining() / entry);
  t.chunkOffsets.clear();
  t.chunkOffsets.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) t.chunkOffsets.push_back(wide ? c.u64() : c.u32());
}

int parseStbl(std::span<const std::uint8_t> stbl, Movie& movie, Track& t) {
  if (stbl.empty()) return kErrEmptyStbl;
  // The sample description decides the framing that 'stts' and 'stsz' use, so it goes first
  // wherever it stands in the box.
  int rc = forEachBox(stbl, [&](const BoxHeader& h, std::span<const std::uint8_t> p) {
    return h.type == fourcc("stsd") ? parseSampleDescriptions(p, movie.majorBrand, t) : 0;
  });
  if (rc != 0) return rc;
  return forEachBox(stbl, [&](const BoxHeader& h, std::span<const std::uint8_t> p) -> int {
    switch (h.type) {
      case fourcc("stts"): readStts(p, t); break;
      case fourcc("stss"): readStss(p, t); break;
      case fourcc("stsz"): return readStsz(p, movie.fileSize, t);
      // offsets32 is movie-wide, so the offset table type of the last track read decides it.
      case fourcc("stco"): readChunkOffsets(p, false, t); movie.offsets32 = true; break;
      case fourcc("co64"): readChunkOffsets(p, true, t); movie.offsets32 = false; break;
      default: break;  // 'stsc' is rebuilt from the layout; others are not needed
    }
    return 0;
  });
}

int parseMinf(std::span<const std::uint8_t> minf, Movie& movie, Track& t) {
  if (minf.empty()) return kErrEmptyMinf;
  return forEachBox(minf, [&](const BoxHeader& h, std::span<const std::uint8_t> p) -> int {
    switch (h.type) {
      // kind must be set before 'stbl' is reached, as the sample description parse branches on it.
      case fourcc("vmhd"): t.kind = 'v'; break;
      case fourcc("smhd"): t.kind = 's'; break;
      case fourcc("hint"):
      case fourcc("hmhd"): t.kind = 'h'; break;
      case fourcc("stbl"): return parseStbl(p, movie, t);
      default: break;
    }
    return 0;
  });
}

int parseMdia(std::span<const std::uint8_t> mdia, Movie& movie, Track& t) {
  if (mdia.empty()) return kErrEmptyTrak;
  // The media header and handler come before the media information in every file we have seen,
  // but nothing requires it: read the header first.
  forEachBox(mdia, [&](const BoxHeader& h, std::span<const std::uint8_t> p) {
    if (h.type == fourcc("mdhd")) readHeaderTimes(p, t.timeScale, t.mediaDuration);
    return 0;
  });
  return forEachBox(mdia, [&](const BoxHeader& h, std::span<const std::uint8_t> p) {
    return h.type == fourcc("minf") ? parseMinf(p, movie, t) : 0;
  });
}

int parseTrak(std::span<const std::uint8_t> trak, Movie& movie) {
  if (trak.empty()) return kErrEmptyTrak;
  // Tracks past kMaxTracks are dropped without an error.
  if (movie.tracks.size() >= kMaxTracks) return 0;  // the order table has room for 16 tracks
  Track t;
  int rc = forEachBox(trak, [&](const BoxHeader& h, std::span<const std::uint8_t> p) -> int {
    if (h.type == fourcc("tkhd")) readTkhd(p, t);
    if (h.type == fourcc("mdia")) return parseMdia(p, movie, t);
    return 0;
  });
  if (rc != 0) return rc;
  // A size table cut short by its bytes also caps the count: 100 declared and 60 read leaves 60.
  if (t.sizes.size() < t.sampleCount && t.constantSize == 0) t.sampleCount = static_cast<std::uint32_t>(t.sizes.size());
  movie.tracks.push_back(std::move(t));
  return 0;
}

int parseUdta(std::span<const std::uint8_t> udta, Movie& movie) {
  if (udta.empty()) return kErrEmptyUdta;
  static const char kDolby[] = "DLBY-METADATA-00";
  forEachBox(udta, [&](const BoxHeader& h, std::span<const std::uint8_t> p) {
    // The whole payload, identifier included, is kept; a later matching box replaces an earlier
    // one, and nothing here fails the walk.
    if (h.type == fourcc("uuid") && p.size() >= 16 && std::memcmp(p.data(), kDolby, 16) == 0)
      movie.dolbyMetadata.assign(p.begin(), p.end());
    return 0;
  });
  return 0;
}

}  // namespace

int parseMoov(std::span<const std::uint8_t> moov, Movie& movie) {
  BoxHeader top;
  // The declared size must be non-zero, below 2^63 and inside the span; the body is then the
  // declared size minus the header.
  if (!readBoxHeader(moov, moov.size(), top) || top.type != fourcc("moov") || top.size == 0 ||
      (top.size >> 63) != 0 || top.size > moov.size())
    return kErrMoovBox;
  auto body = moov.subspan(top.headerSize, static_cast<std::size_t>(top.size - top.headerSize));
  // Only the tracks are reset; a reused Movie keeps its other fields until they are overwritten.
  movie.tracks.clear();
  int rc = forEachBox(body, [&](const BoxHeader& h, std::span<const std::uint8_t> p) -> int {
    switch (h.type) {
      case fourcc("mvhd"): readHeaderTimes(p, movie.timeScale, movie.duration); break;
      case fourcc("trak"): return parseTrak(p, movie);
      case fourcc("udta"): return parseUdta(p, movie);
      default: break;
    }
    return 0;
  });
  if (rc != 0) return rc;
  // Reached only when every box parsed without error.
  return rebuildSampleOrder(movie);
}

}  // namespace media::mp4
