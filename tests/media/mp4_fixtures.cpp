/*
 * Builds MP4 files in memory for tests by nesting size-prefixed boxes, and reports where each
 * sample's bytes ended up. mp4File first lays out the media data, interleaving one chunk from each
 * track in turn and recording chunk and sample offsets relative to the start of the media. It then
 * builds the movie box twice: once to learn its size, and once with absolute chunk offsets. This
 * works because the size of the offset table does not depend on the offset values. The per-track
 * boxes come from trak and sampleEntry, and sampleBytes produces each sample's content.
 */
#include "mp4_fixtures.h"

namespace fixtures {

Bytes be16(std::uint16_t v) { return {char(v >> 8), char(v)}; }
Bytes be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }

Bytes box(const std::string& type, const Bytes& payload) {
  // The size field counts the 8-byte header, so a 10-byte payload gives a size of 18. Only the
  // first four characters of the type are used.
  return be32(static_cast<std::uint32_t>(payload.size() + 8)) + type.substr(0, 4) + payload;
}

Bytes fullBox(const std::string& type, std::uint8_t version, const Bytes& payload) {
  return box(type, Bytes{char(version), 0, 0, 0} + payload);
}

namespace {

// For avc1 samples large enough to hold it, writes a big-endian length of size minus nalLength,
// then one header byte. For size 100 and nalLength 4, that is 0x00000060 followed by the header
// byte. The rest is filled with a pattern derived from the track, the sample and the position.
Bytes sampleBytes(const Mp4Track& t, int track, std::uint32_t index) {
  const std::uint32_t size = t.sizeOf(index);
  Bytes b;
  if (t.format == "avc1" && size >= static_cast<std::uint32_t>(t.nalLength)) {
    std::uint32_t nal = size - static_cast<std::uint32_t>(t.nalLength);
    for (int i = t.nalLength - 1; i >= 0; --i) b += char(nal >> (8 * i));
    b += char(index == 0 ? 0x65 : 0x41);
  }
  while (b.size() < size) b += char((track << 6) ^ (index * 7 + b.size()));
  // This truncates the case where size equals nalLength: the prefix plus header byte is 5 bytes,
  // but only 4 are kept.
  b.resize(size);
  return b;
}

Bytes sampleEntry(const Mp4Track& t) {
  if (t.kind == 'v') {
    Bytes e = Bytes(6, '\0') + be16(1) + Bytes(16, '\0') + be16(t.width) + be16(t.height) + be32(0x00480000) +
              be32(0x00480000) + be32(0) + be16(1) + Bytes(32, '\0') + be16(24) + be16(0xFFFF);
    if (t.format == "avc1") {
      // The profile byte is copied from sps[1] when present. The length-size byte stores nalLength
      // minus one in its low bits, so nalLength 4 gives 0xFF.
      Bytes avcc = Bytes{1, t.sps.size() > 1 ? t.sps[1] : char(66), 0, 30, char(0xFC | (t.nalLength - 1)), char(0xE1)} +
                   be16(static_cast<std::uint16_t>(t.sps.size())) + t.sps + Bytes(1, 1) +
                   be16(static_cast<std::uint16_t>(t.pps.size())) + t.pps;
      e += box("avcC", avcc) + box("btrt", be32(0) + be32(2000000) + be32(1500000));
    }
    return box(t.format, e);
  }
  // The sample rate goes into the upper 16 bits of the last field.
  Bytes e = Bytes(6, '\0') + be16(1) + be16(0) + be16(0) + be32(0) + be16(t.channels) + be16(t.bits) + be16(0) +
            be16(0) + be32(t.sampleRate << 16);
  if (t.format == "mp4a") {
    // These are three nested descriptors, each a tag byte and a one-byte length. In the decoder
    // config, 13 covers the object type, stream type, three buffer bytes and two 32-bit bit rates.
    // In the outer descriptor, 3 + dcd + 3 covers the 2-byte ID plus the flag byte, then the
    // trailing 3-byte descriptor.
    Bytes dsi = Bytes{5, char(t.asc.size())} + t.asc;
    Bytes dcd = Bytes{4, char(13 + dsi.size()), char(t.objectType), 0x15, 0, 0, 0} + be32(192000) + be32(128000) + dsi;
    Bytes es = Bytes{3, char(3 + dcd.size() + 3)} + be16(1) + Bytes(1, 0) + dcd + Bytes{6, 1, 2};
    e += fullBox("esds", 0, es);
  }
  return box(t.format, e);
}

Bytes trak(const Mp4Track& t, std::uint32_t id, const std::vector<std::uint64_t>& chunkOffsets, bool co64) {
  std::uint64_t duration = 0;
  // The track duration in timescale units is the sum of count times delta. For example,
  // videoTrack(10) gives 10 × 3000 = 30000.
  for (auto [c, d] : t.stts) duration += std::uint64_t(c) * d;
  Bytes tkhd = fullBox("tkhd", 0, be32(0) + be32(0) + be32(id) + be32(0) + be32(static_cast<std::uint32_t>(duration)) +
                                      Bytes(8, '\0') + Bytes(8, '\0') + Bytes(36, '\0') +
                                      be32(t.kind == 'v' ? std::uint32_t(t.width) << 16 : 0) +
                                      be32(t.kind == 'v' ? std::uint32_t(t.height) << 16 : 0));
  Bytes mdhd = fullBox("mdhd", 0, be32(0) + be32(0) + be32(t.timeScale) + be32(static_cast<std::uint32_t>(duration)) + be32(0));
  Bytes hdlr = fullBox("hdlr", 0, be32(0) + (t.kind == 'v' ? "vide" : "soun") + Bytes(12, '\0') + "h" + Bytes(1, '\0'));
  Bytes stts;
  for (auto [c, d] : t.stts) stts += be32(c) + be32(d);
  Bytes stbl = fullBox("stsd", 0, be32(1) + sampleEntry(t)) +
               fullBox("stts", 0, be32(static_cast<std::uint32_t>(t.stts.size())) + stts);
  if (!t.stss.empty()) {
    Bytes s;
    for (auto n : t.stss) s += be32(n);
    stbl += fullBox("stss", 0, be32(static_cast<std::uint32_t>(t.stss.size())) + s);
  }
  // A single stsc entry declares samplesPerChunk samples for every chunk. This matches how mp4File
  // cuts chunks, except that the last chunk may be shorter.
  stbl += fullBox("stsc", 0, be32(1) + be32(1) + be32(t.samplesPerChunk) + be32(1));
  Bytes sizes;
  // When constantSize is nonzero, stsz carries that one size and no per-sample table.
  if (!t.constantSize)
    for (auto s : t.sizes) sizes += be32(s);
  stbl += fullBox("stsz", 0, be32(t.constantSize) + be32(t.count()) + sizes);
  Bytes offsets;
  for (auto o : chunkOffsets) offsets += co64 ? be64(o) : be32(static_cast<std::uint32_t>(o));
  stbl += fullBox(co64 ? "co64" : "stco", 0, be32(static_cast<std::uint32_t>(chunkOffsets.size())) + offsets);
  Bytes mediaHeader = t.kind == 'v' ? fullBox("vmhd", 0, Bytes(8, '\0')) : fullBox("smhd", 0, Bytes(4, '\0'));
  Bytes minf = mediaHeader + box("stbl", stbl);
  return box("trak", tkhd + box("mdia", mdhd + hdlr + box("minf", minf)));
}

}  // namespace

Mp4File mp4File(const std::vector<Mp4Track>& tracks, const Mp4Layout& layout) {
  // Media data: chunk i of every track in turn.
  struct Placed {
    int track;
    std::uint32_t index;
    std::uint64_t rel;
  };
  std::vector<Placed> placed;
  std::vector<std::vector<std::uint64_t>> chunkRel(tracks.size());
  Bytes media;
  std::vector<std::uint32_t> next(tracks.size(), 0);
  // Each round takes the next chunk of every track that still has samples. With video of 10
  // samples and 4 per chunk, and sound of 25 samples and 10 per chunk, the order is v0-3, s0-9,
  // v4-7, s10-19, v8-9, s20-24.
  for (bool more = true; more;) {
    more = false;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      const Mp4Track& tr = tracks[t];
      if (next[t] >= tr.count()) continue;
      more = true;
      chunkRel[t].push_back(media.size());
      for (std::uint32_t k = 0; k < tr.samplesPerChunk && next[t] < tr.count(); ++k, ++next[t]) {
        placed.push_back({static_cast<int>(t), next[t], media.size()});
        media += sampleBytes(tr, static_cast<int>(t), next[t]);
      }
    }
  }
  const Bytes ftyp = box("ftyp", be32(layout.brand) + be32(0x200) + "isomiso2avc1mp41");
  const std::size_t mdatHeader = layout.largeMdat ? 16 : 8;
  auto moovFor = [&](std::uint64_t mediaStart) {
    Bytes body = fullBox("mvhd", 0, be32(0) + be32(0) + be32(1000) + be32(0) + Bytes(80, '\0'));
    std::uint64_t longest = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      std::vector<std::uint64_t> abs;
      for (auto r : chunkRel[t]) abs.push_back(mediaStart + r);
      body += trak(tracks[t], static_cast<std::uint32_t>(t + 1), abs, layout.co64);
      std::uint64_t d = 0;
      for (auto [c, dl] : tracks[t].stts) d += std::uint64_t(c) * dl;
      // This converts to milliseconds for the movie timescale of 1000. For example, 30000 × 1000 /
      // 90000 = 333.
      longest = std::max(longest, d * 1000 / tracks[t].timeScale);
    }
    // Offset 24 skips the 8-byte box header, version and flags, creation time, modification time
    // and timescale, landing on the duration field.
    body.replace(8 + 4 + 4 + 4 + 4, 4, be32(static_cast<std::uint32_t>(longest)));  // mvhd duration
    return box("moov", body + layout.extraMoovBoxes);
  };
  Mp4File out;
  // Chunk offsets have a fixed width, so a placeholder start of 0 already gives the final moov
  // size.
  const std::size_t moovSize = moovFor(0).size();
  // When moov follows the media, it does not shift the media. The 32-byte ftyp and the 8- or
  // 16-byte mdat header always do.
  const std::uint64_t mediaStart = ftyp.size() + (layout.moovFirst ? moovSize : 0) + mdatHeader;
  const Bytes moov = moovFor(mediaStart);
  // The large form writes 1 in the 32-bit size field, then the type, then a 64-bit size that
  // includes the 16-byte header.
  const Bytes mdat = layout.largeMdat ? be32(1) + "mdat" + be64(media.size() + 16) + media : box("mdat", media);
  out.bytes = layout.moovFirst ? ftyp + moov + mdat + layout.afterMdat : ftyp + mdat + layout.afterMdat + moov;
  out.mdatPayload = mediaStart;
  for (const Placed& p : placed)
    out.samples.push_back({p.track, mediaStart + p.rel, tracks[p.track].sizeOf(p.index),
                           out.bytes.substr(static_cast<std::size_t>(mediaStart + p.rel), tracks[p.track].sizeOf(p.index))});
  return out;
}

Mp4Track videoTrack(std::uint32_t samples, std::uint32_t delta, std::vector<std::uint32_t> sync) {
  Mp4Track t;
  t.stts = {{samples, delta}};
  // Sizes cycle between 40 and 339. For example, sample 0 is 40 bytes and sample 1 is 77 bytes.
  for (std::uint32_t i = 0; i < samples; ++i) t.sizes.push_back(40 + (i * 37) % 300);
  t.stss = std::move(sync);
  t.samplesPerChunk = 4;
  return t;
}

Mp4Track soundTrack(std::uint32_t samples, std::uint32_t delta) {
  Mp4Track t;
  t.kind = 's';
  t.format = "mp4a";
  t.timeScale = 44100;
  t.stts = {{samples, delta}};
  for (std::uint32_t i = 0; i < samples; ++i) t.sizes.push_back(100 + (i * 13) % 200);
  t.samplesPerChunk = 10;
  return t;
}

}  // namespace fixtures
