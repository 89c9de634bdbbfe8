// Sample descriptions ('stsd' entries) and the MPEG-4 descriptors of 'esds': the codec, its
// configuration and the geometry or sound format of a track.
#include <cstdio>

#include "media/mp4/box.h"
#include "media/mp4/moov_parser.h"

namespace media::mp4 {
namespace {

constexpr std::size_t kVideoEntryHeader = 86;  // up to the first child box of a visual entry
constexpr std::size_t kSoundEntryHeader = 36;

// Codecs known by their sample entry alone.
std::int32_t codecOfFormat(std::uint32_t format) {
  // 0 for any other code; an 'esds' read later may still set the codec.
  switch (format) {
    case fourcc("avc1"): case fourcc("h264"): case fourcc("H264"): return 2006;
    case fourcc("mjpa"): case fourcc("mjpb"): return 2001;
    case fourcc("h263"): case fourcc("s263"): return 2005;
    case fourcc("rpza"): return 2012;
    case fourcc("SVQ1"): return 2015;
    case fourcc("SVQ3"): return 2017;
    case fourcc("jpeg"): return 2019;
    case fourcc("png "): return 2020;
    case fourcc("VP60"): return 2021;
    case fourcc("VP61"): return 2022;
    case fourcc("VP62"): return 2023;
    case fourcc("VP6F"): return 2024;
    case fourcc("VP6A"): return 2025;
    case fourcc(".mp3"): return 1023;
    case fourcc("samr"): return 1020;
    case fourcc("QDMC"): return 1031;
    case fourcc("QDM2"): return 1032;
    case fourcc("dvca"): return 1033;
    case fourcc("Qclp"): return 1034;
    case fourcc("ec-3"): return 1035;
    case fourcc("ac-3"): return 1036;
    case fourcc("sowt"): case fourcc("twos"): return 1000;
    case 0x6D730055: return 1023;  // QuickTime 'ms' 0x0055: MPEG layer III
    case 0x6D730002: return 1026;  // MS ADPCM
    case 0x6D730011: return 1030;  // IMA ADPCM
    default: return 0;
  }
}

class BitReader {
public:
  explicit BitReader(std::span<const std::uint8_t> b) : b_(b) {}
  std::uint32_t bits(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      // Running out clears ok_ and returns the bits read so far shifted up as if the missing ones
      // were zero.
      if (pos_ >= b_.size() * 8) return ok_ = false, v << (n - i);
      v = (v << 1) | ((b_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
      ++pos_;
    }
    return v;
  }
  std::size_t left() const { return b_.size() * 8 - pos_; }
  bool ok() const { return ok_; }

private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

constexpr std::uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};

// Five bits with 31 as an escape: 31 followed by 000010 gives 32 + 2 = 34.
std::uint32_t objectType(BitReader& r) {
  std::uint32_t t = r.bits(5);
  return t == 31 ? 32 + r.bits(6) : t;
}

// An index past the 13 table entries gives 0, except 15, which is followed by an explicit 24-bit
// rate.
std::uint32_t frequency(BitReader& r) {
  std::uint32_t index = r.bits(4);
  if (index == 15) return r.bits(24);
  return index < std::size(kAacRates) ? kAacRates[index] : 0;
}

// AudioSpecificConfig: object type, sampling frequency and channels, with the SBR/PS extensions.
void parseAudioSpecificConfig(std::span<const std::uint8_t> asc, Track& t) {
  BitReader r(asc);
  std::uint32_t type = objectType(r);
  std::uint32_t freq = frequency(r);
  const std::uint32_t channels = r.bits(4);
  bool sbrExplicit = false;
  // Types 5 and 29 carry the extension explicitly: the output frequency and then the underlying
  // object type follow, and that type replaces 5 or 29.
  if (type == 5 || type == 29) {
    sbrExplicit = true;
    freq = frequency(r);  // the extension (output) frequency
    type = objectType(r);
  } else if (r.left() >= 16 + 32) {
    // Skip the GASpecificConfig's three flags and look for the backward-compatible extension.
    r.bits(3);
    // The 11-bit sync word 0x2B7, extension type 5 and a set flag mark backward-compatible
    // signalling.
    if (r.left() >= 16 && r.bits(11) == 0x2B7 && objectType(r) == 5 && r.bits(1)) {
      sbrExplicit = true;
      freq = frequency(r);
    }
  }
  // Example: a 22050 Hz core with no explicit extension is reported as 44100; rates above 24000
  // stay as read.
  if (!sbrExplicit && freq && freq <= 24000) freq *= 2;  // implicit SBR doubles the output rate
  t.profile = static_cast<std::uint8_t>(type > 255 ? 0 : type);
  t.aacChannelConfig = channels;
  t.aacFrequency = freq;
  t.audioSpecificConfig.assign(asc.begin(), asc.end());
}

void parseAvcC(std::span<const std::uint8_t> p, Track& t) {
  ByteCursor c(p);
  c.u8();  // configuration version
  t.profile = c.u8();
  t.compatibility = c.u8();
  t.level = c.u8();
  // The low two bits hold the length size minus one: 0xFF gives 4-byte lengths.
  t.nalLengthSize = (c.u8() & 3) + 1;
  int spsCount = c.u8() & 0x1F;
  // Only the first set of each kind is kept, but every SPS is still walked so the PPS count is
  // read at its place; the loops stop once the cursor fails.
  for (int i = 0; i < spsCount && c.ok(); ++i) {
    auto sps = c.take(c.u16());
    if (i == 0 && c.ok()) t.sps.assign(sps.begin(), sps.end());
  }
  int ppsCount = c.u8();
  for (int i = 0; i < ppsCount && c.ok(); ++i) {
    auto pps = c.take(c.u16());
    if (i == 0 && c.ok()) t.pps.assign(pps.begin(), pps.end());
  }
}

void parseBtrt(std::span<const std::uint8_t> p, Track& t) {
  ByteCursor c(p);
  t.bufferSize = c.u32();
  t.maxBitRate = c.u32();
  t.avgBitRate = c.u32();
}

void parseDac3(std::span<const std::uint8_t> p, Track& t) {
  static constexpr std::uint32_t kRates[] = {48000, 44100, 32000};
  static constexpr std::uint8_t kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
  static constexpr std::uint16_t kKbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                            192, 224, 256, 320, 384, 448, 512, 576, 640};
  BitReader r(p);
  std::uint32_t fscod = r.bits(2);
  r.bits(5 + 3);  // bsid, bsmod
  // Read most significant first: fscod 2 bits, bsid 5, bsmod 3, acmod 3, lfe 1, bit-rate code 5.
  std::uint32_t acmod = r.bits(3), lfe = r.bits(1), rate = r.bits(5);
  if (!r.ok()) return;
  // fscod 3 keeps the sample entry's rate; acmod has 3 bits, so it always indexes inside
  // kChannels, and lfe adds one channel.
  if (fscod < 3) t.sampleRate = kRates[fscod];
  t.channels = static_cast<std::uint16_t>(kChannels[acmod] + lfe);
  if (rate < std::size(kKbps)) t.maxBitRate = kKbps[rate] * 1000u;
  t.rawConfig.assign(p.begin(), p.end());
}

void parseDec3(std::span<const std::uint8_t> p, Track& t) {
  static constexpr std::uint32_t kRates[] = {48000, 44100, 32000};
  static constexpr std::uint8_t kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
  BitReader r(p);
  std::uint32_t dataRate = r.bits(13);
  r.bits(3);  // independent substreams - 1
  std::uint32_t fscod = r.bits(2);
  r.bits(5 + 1 + 1 + 3);  // bsid, reserved, asvc, bsmod
  std::uint32_t acmod = r.bits(3), lfe = r.bits(1);
  if (!r.ok()) return;
  // Example: a data rate of 640 gives 655360.
  t.maxBitRate = dataRate * 1024;
  if (fscod < 3) t.sampleRate = kRates[fscod];
  t.channels = static_cast<std::uint16_t>(kChannels[acmod] + lfe);
  t.rawConfig.assign(p.begin(), p.end());
}

void parseDamr(std::span<const std::uint8_t> p, Track& t) {
  static constexpr std::uint32_t kRates[] = {4864, 5273, 6041, 6860, 7577, 8140, 10444};
  ByteCursor c(p);
  c.skip(5);  // vendor, decoder version
  std::uint16_t modes = c.u16();
  int highest = -1;
  // The highest set mode bit picks the rate: 0x0005 gives bit 2 and kRates[2]; bits 7 to 15, or
  // none, give 12492.
  for (int bit = 15; bit >= 0; --bit)
    if (modes & (1u << bit)) {
      highest = bit;
      break;
    }
  t.maxBitRate = highest >= 0 && highest < 7 ? kRates[highest] : 12492;
}

int parseEntryChildren(std::span<const std::uint8_t> children, Track& t, bool quickTime, int depth = 0) {
  return forEachBox(children, [&](const BoxHeader& h, std::span<const std::uint8_t> p) -> int {
    switch (h.type) {
      case fourcc("avcC"): parseAvcC(p, t); break;
      case fourcc("btrt"): parseBtrt(p, t); break;
      case fourcc("esds"):
        // The first four bytes are version and flags; descriptor errors propagate, while the other
        // child boxes always return 0.
        if (p.size() < 4) return kErrCodec;
        return parseEsds(p.subspan(4), t);
      case fourcc("dac3"): parseDac3(p, t); break;
      case fourcc("dec3"): parseDec3(p, t); break;
      case fourcc("damr"): parseDamr(p, t); break;
      case fourcc("wave"):  // QuickTime keeps the 'esds' of 'mp4a' one level down
        // depth allows one 'wave' level, only under the 'qt  ' brand.
        if (quickTime && depth == 0) return parseEntryChildren(p, t, quickTime, depth + 1);
        break;
      default: break;
    }
    return 0;
  });
}

int parseVideoEntry(std::span<const std::uint8_t> entry, std::uint32_t format, Track& t, bool quickTime) {
  // `entry` starts at the entry's own header, so offsets match the layout tables.
  if (entry.size() >= 36) {
    // Counted from the entry's first header byte, bytes 32 to 35 hold width and height as
    // big-endian 16-bit values.
    t.width = static_cast<std::uint16_t>((entry[32] << 8) | entry[33]);
    t.height = static_cast<std::uint16_t>((entry[34] << 8) | entry[35]);
  }
  const bool avc = format == fourcc("avc1") || format == fourcc("h264") || format == fourcc("H264");
  // An AVC entry must have child boxes past the fixed fields; other formats without children are
  // accepted.
  if (avc && entry.size() <= kVideoEntryHeader) return kErrCodec;
  if (entry.size() <= kVideoEntryHeader) return 0;
  return parseEntryChildren(entry.subspan(kVideoEntryHeader), t, quickTime);
}

int parseSoundEntry(std::span<const std::uint8_t> entry, std::uint32_t format, Track& t, bool quickTime) {
  ByteCursor c(entry);
  c.skip(16);
  const std::uint16_t version = c.u16();
  c.skip(6);
  t.channels = c.u16();
  t.bitsPerSample = c.u16();
  c.skip(4);
  t.sampleRate = c.u16();
  c.skip(2);
  std::size_t children = kSoundEntryHeader;
  std::uint32_t samplesPerPacket = 0, bytesPerPacket = 0;
  // Version 1 appends four 32-bit words of which the first two are kept; version 2 adds 36 bytes
  // that only move the children. Other brands use the 36-byte layout whatever the version.
  if (quickTime && version == 1) {
    samplesPerPacket = c.u32();
    bytesPerPacket = c.u32();
    children += 16;
  } else if (quickTime && version == 2) {
    children += 36;
  }
  if (format == fourcc("sowt") || format == fourcc("twos")) {
    // Outside the 'qt  ' brand PCM keeps one entry per sample and its children are not read.
    if (!quickTime) return 0;
    t.fixedFraming = true;
    t.samplesPerFrame = kFixedFrameSamples;
    // Example: 16-bit stereo gives 1152 * 2 * 2 = 4608 bytes.
    t.frameSize = kFixedFrameSamples * t.channels * (t.bitsPerSample / 8u);
  } else if (format == 0x6D730055 && quickTime) {
    t.fixedFraming = true;
    t.samplesPerFrame = kFixedFrameSamples;
    // Example: 418-byte packets of 1152 samples give 418, of 576 samples 836. A zero
    // samplesPerPacket leaves frameSize 0, and readStsz then keeps per-sample sizes.
    t.frameSize = samplesPerPacket ? bytesPerPacket * (kFixedFrameSamples / samplesPerPacket) : 0;
  }
  if (entry.size() <= children) return 0;
  return parseEntryChildren(entry.subspan(children), t, quickTime);
}

}  // namespace

int parseSampleDescriptions(std::span<const std::uint8_t> stsd, std::uint32_t majorBrand, Track& t) {
  const bool quickTime = majorBrand == kQuickTime;
  // The first 8 bytes are version, flags and entry count; fewer leave the track without a
  // description but still succeed.
  if (stsd.size() < 8) return 0;
  int rc = forEachBox(stsd.subspan(8), [&](const BoxHeader& h, std::span<const std::uint8_t> payload) {
    // Hand the entry over with its header, as the field offsets count from the entry's start.
    std::span<const std::uint8_t> entry(payload.data() - h.headerSize, payload.size() + h.headerSize);
    t.format = h.type;
    t.codec = codecOfFormat(h.type);
    int rc = 0;
    // Only a media header read before 'stbl' selects the visual or sound branch; other kinds read
    // children of the three listed formats at the visual header offset.
    if (t.kind == 'v')
      rc = parseVideoEntry(entry, h.type, t, quickTime);
    else if (t.kind == 's')
      rc = parseSoundEntry(entry, h.type, t, quickTime);
    else if (h.type == fourcc("mp4v") || h.type == fourcc("mp4a") || h.type == fourcc("avc1"))
      rc = parseEntryChildren(entry.size() > kVideoEntryHeader ? entry.subspan(kVideoEntryHeader)
                                                               : std::span<const std::uint8_t>{},
                              t, quickTime);
    // Only the first description counts; the others would describe samples we never tell apart.
    return rc != 0 ? rc : 1;
  });
  // The 1 that stops the walk after the first entry is not an error.
  return rc < 0 ? rc : 0;
}

int parseEsds(std::span<const std::uint8_t> d, Track& t) {
  ByteCursor c(d);
  // A tag byte, then a length of up to four bytes of seven bits each with the high bit meaning
  // more: 80 80 80 22 gives 34.
  while (c.remaining() >= 2) {
    const std::uint8_t tag = c.u8();
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = c.u8();
      length = (length << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    if (!c.ok()) break;
    switch (tag) {
      case 3:  // ES descriptor: its id and flags, then the nested descriptors follow
        // Skips only the 2-byte id and flags byte; the nested descriptors are then read by this
        // same loop.
        c.skip(3);
        break;
      case 4: {  // decoder configuration
        const std::uint8_t oti = c.u8();
        c.skip(4);
        t.maxBitRate = c.u32();
        t.avgBitRate = c.u32();
        if (!c.ok()) return kErrCodec;
        // Any visual track gets 2004 whatever the indication; other tracks accept only 0x40, 0x41
        // and 0x6B.
        if (t.kind == 'v') {
          t.codec = 2004;
        } else if (oti == 0x40 || oti == 0x41) {
          t.codec = 1018;
          // Stays the indication until an AudioSpecificConfig replaces it with the object type.
          t.profile = oti;
        } else if (oti == 0x6B) {
          t.codec = 1023;
        } else {
          std::fputs("unknown codec id\n", stdout);
          return kErrCodec;
        }
        break;
      }
      case 5: {  // decoder specific information
        // Capped at the bytes left, so a short payload yields a short configuration.
        auto info = c.take(std::min<std::size_t>(length, c.remaining()));
        if (t.codec == 1018 && t.kind == 's')
          parseAudioSpecificConfig(info, t);
        else
          t.rawConfig.assign(info.begin(), info.end());
        break;
      }
      case 6:
        c.skip(std::min<std::size_t>(length, c.remaining()));
        break;
      default:
        std::fputs("unknown descriptor id\n", stdout);
        return kErrCodec;
    }
  }
  return 0;
}

}  // namespace media::mp4
