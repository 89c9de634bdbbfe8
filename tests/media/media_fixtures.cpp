/*
 * Builds small media files byte by byte as std::string buffers. The integer encoders are the base
 * that every format builder composes. The FLAC builders wrap their bodies with flacBlock, and
 * flacComments and vorbisCommentHeader share vorbisCommentList. No builder keeps any state, so
 * calls may come in any order.
 */
#include "media_fixtures.h"

#include <cstring>

namespace fixtures {

Bytes be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
Bytes le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
Bytes le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Seven bits per byte with the top bit clear, as ID3v2 sizes need: 300 becomes 00 00 02 2C, and
// bits above the lowest 28 are dropped.
Bytes syncsafe(std::uint32_t v) {
  return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

Bytes id3Text(std::uint8_t encoding, const Bytes& text) { return Bytes(1, char(encoding)) + text; }

Bytes utf16WithBom(const std::u16string& text) {
  Bytes out = "\xFF\xFE";
  for (char16_t c : text) out += le16(c);
  out += Bytes(2, '\0');
  return out;
}

Bytes apic(const std::string& mime, const Bytes& picture, std::uint8_t type) {
  return Bytes(1, '\0') + mime + Bytes(1, '\0') + Bytes(1, char(type)) + Bytes(1, '\0') + picture;
}

Bytes id3v2(int version, const std::vector<Id3Frame>& frames, std::uint8_t flags, std::size_t padding) {
  Bytes body;
  for (const auto& f : frames) {
    // Version 2 frames have a 3-character id and a 24-bit size with no flags. Later versions have
    // a 4-character id, a size that is syncsafe only in version 4, and then two zero flag bytes.
    if (version == 2) {
      std::uint32_t n = static_cast<std::uint32_t>(f.payload.size());
      body += f.id.substr(0, 3) + Bytes{char(n >> 16), char(n >> 8), char(n)};
    } else {
      body += f.id.substr(0, 4) + (version == 4 ? syncsafe(f.payload.size()) : be32(f.payload.size())) + Bytes(2, '\0');
    }
    body += f.payload;
  }
  body += Bytes(padding, '\0');
  // The header size counts the frames and padding but not the 10-byte header. With flag 0x10 the
  // "3DI" footer follows and is not counted either.
  Bytes tag = "ID3" + Bytes{char(version), 0, char(flags)} + syncsafe(static_cast<std::uint32_t>(body.size())) + body;
  if (flags & 0x10) tag += "3DI" + Bytes{char(version), 0, char(flags)} + syncsafe(static_cast<std::uint32_t>(body.size()));
  return tag;
}

Bytes id3v1(const std::string& title, const std::string& artist, const std::string& album) {
  auto field = [](const std::string& s) {
    Bytes f = s.substr(0, 30);
    f.resize(30, '\0');
    return f;
  };
  // The tag is 3 + 3 x 30 + 4 + 30 + 1 = 128 bytes, with year "0000", an empty comment and genre
  // byte 0. Longer texts are cut to 30 bytes.
  Bytes tag = "TAG" + field(title) + field(artist) + field(album) + Bytes(4, '0') + Bytes(30, '\0') + Bytes(1, '\0');
  return tag;
}

Bytes mp3Frame(std::uint8_t second, std::uint32_t xingFrames, bool mono) {
  // 128 kbit/s (index 9), 44.1 kHz (index 0), no padding.
  Bytes f = {char(0xFF), char(second), char(0x90), char(mono ? 0xC0 : 0x00)};
  // 144 x 128000 / 44100 = 417.96, truncated to 417 with no padding byte.
  int size = 417;
  if (xingFrames) {
    // The Xing tag follows the 4-byte header and the side information, which is 17 bytes for mono
    // and 32 for stereo. Its flags value 1 says that only the frame count follows.
    f += Bytes(mono ? 17 : 32, '\0');
    f += "Xing" + be32(1) + be32(xingFrames);
  }
  f.resize(size, '\x55');
  return f;
}

Bytes mp3Frames(int count, std::uint8_t second) {
  Bytes out;
  for (int i = 0; i < count; ++i) out += mp3Frame(second);
  return out;
}

Bytes flacBlock(int type, const Bytes& body, bool last) {
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  // Bit 7 marks the last block, the low 7 bits hold the type, and three bytes give the body
  // length, big-endian.
  return Bytes{char((last ? 0x80 : 0) | type), char(n >> 16), char(n >> 8), char(n)} + body;
}

Bytes flacStreamInfo(int rate, int channels, int bits, std::uint64_t total, int maxFrame, bool last) {
  Bytes b;
  b += Bytes{0x10, 0x00, 0x10, 0x00};  // block sizes 4096
  b += Bytes{0, 0, 14};                 // min frame size
  b += Bytes{char(maxFrame >> 16), char(maxFrame >> 8), char(maxFrame)};
  // STREAMINFO packs a 20-bit rate, 3 bits of channels minus one, 5 bits of sample bits minus one
  // and 36 bits of total samples into 64 bits. The loop below writes them most significant byte
  // first.
  std::uint64_t packed = (std::uint64_t(rate) << 44) | (std::uint64_t(channels - 1) << 41) |
                         (std::uint64_t(bits - 1) << 36) | (total & 0xFFFFFFFFFull);
  for (int i = 7; i >= 0; --i) b += char(packed >> (i * 8));
  b += Bytes(16, '\0');  // MD5
  return flacBlock(0, b, last);
}

Bytes vorbisCommentList(const std::vector<std::string>& comments) {
  Bytes b = le32(9) + "fixture 1" + le32(static_cast<std::uint32_t>(comments.size()));
  for (const auto& c : comments) b += le32(static_cast<std::uint32_t>(c.size())) + c;
  return b;
}

Bytes flacComments(const std::vector<std::string>& comments, bool last) {
  return flacBlock(4, vorbisCommentList(comments), last);
}

Bytes flacPicture(const std::string& mime, const Bytes& picture, bool last) {
  Bytes b = be32(3) + be32(mime.size()) + mime + be32(5) + "cover" + be32(1) + be32(1) + be32(24) + be32(0) +
            be32(picture.size()) + picture;
  return flacBlock(6, b, last);
}

Bytes oggPage(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, const std::vector<Bytes>& packets,
              std::uint8_t headerType, bool lastPacketOpen) {
  Bytes lacing, body;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    std::size_t n = packets[i].size();
    // Each full 255-byte segment gets a lacing value of 255, then the remainder follows, so a
    // 510-byte packet gives 255, 255, 0. For an open last packet the remainder value is left out.
    while (n >= 255) {
      lacing += char(255);
      n -= 255;
    }
    bool open = lastPacketOpen && i + 1 == packets.size();
    if (!open) lacing += char(n);
    body += packets[i];
  }
  Bytes page = "OggS" + Bytes(1, '\0') + Bytes(1, char(headerType));
  for (int i = 0; i < 8; ++i) page += char(std::uint64_t(granule) >> (i * 8));
  // The CRC field stays zero, and the segment count is one byte, so the lacing must stay under 256
  // entries.
  page += le32(serial) + le32(sequence) + le32(0) + Bytes(1, char(lacing.size())) + lacing + body;
  return page;
}

Bytes vorbisIdHeader(int channels, int rate, int nominal) {
  return Bytes(1, '\x01') + "vorbis" + le32(0) + Bytes(1, char(channels)) + le32(rate) + le32(0) + le32(nominal) +
         le32(0) + Bytes(1, '\xB8') + Bytes(1, '\x01');
}

Bytes vorbisCommentHeader(const std::vector<std::string>& comments) {
  return Bytes(1, '\x03') + "vorbis" + vorbisCommentList(comments) + Bytes(1, '\x01');
}

Bytes speexHeader(int rate, int mode, int channels, int bitRate, int frameSize) {
  Bytes h = "Speex   ";
  Bytes version = "1.2.0";
  version.resize(20, '\0');
  h += version + le32(1) + le32(80) + le32(rate) + le32(mode) + le32(4) + le32(channels) +
       le32(static_cast<std::uint32_t>(bitRate)) + le32(frameSize) + le32(0) + le32(1) + le32(0) + le32(0) + le32(0);
  return h;
}

Bytes wavChunk(const std::string& id, const Bytes& body) {
  Bytes c = id + le32(static_cast<std::uint32_t>(body.size())) + body;
  // Chunks start on even offsets, so an odd body gets one pad byte that its size field does not
  // count.
  if (body.size() & 1) c += '\0';
  return c;
}

Bytes wavFmt(int tag, int channels, int rate, int bits) {
  // Stereo 16-bit audio at 44100 Hz gives a block align of 4 and a byte rate of 176400.
  int block = channels * bits / 8;
  return wavChunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits));
}

Bytes wav(const std::vector<Bytes>& chunks) {
  Bytes body = "WAVE";
  for (const auto& c : chunks) body += c;
  // The RIFF size covers "WAVE" and the chunks but not the 8-byte "RIFF" header.
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace fixtures
