#pragma once
// Builders for small media files made byte by byte, so each test shows exactly which header it
// exercises. Everything returns the file's bytes; write them with TempDir::write when a path is
// needed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::string;  // binary-safe, and TempDir::write takes it as is

Bytes be32(std::uint32_t v);
Bytes le16(std::uint16_t v);
Bytes le32(std::uint32_t v);
Bytes syncsafe(std::uint32_t v);

// ---- MP3 ----
struct Id3Frame {
  std::string id;
  Bytes payload;  // everything after the frame header
};
// A text frame payload: encoding byte then the text bytes as given.
Bytes id3Text(std::uint8_t encoding, const Bytes& text);
// "\xFF\xFE" and the UTF-16LE units of an ASCII/BMP UTF-8 string, NUL-terminated.
Bytes utf16WithBom(const std::u16string& text);
// An APIC payload (encoding 0, MIME, type, empty description, picture).
Bytes apic(const std::string& mime, const Bytes& picture, std::uint8_t type = 3);
// A whole ID3v2 tag. Version 2 uses 3-character ids; version 4 syncsafe frame sizes.
Bytes id3v2(int version, const std::vector<Id3Frame>& frames, std::uint8_t flags = 0, std::size_t padding = 0);
Bytes id3v1(const std::string& title, const std::string& artist, const std::string& album);
// A layer III frame (MPEG-1, 128 kbit/s, 44.1 kHz, stereo unless mono; 417 bytes), with its
// second header byte given (0xFB, 0xFA, ...). `xingFrames` > 0 puts a Xing header inside.
Bytes mp3Frame(std::uint8_t second = 0xFB, std::uint32_t xingFrames = 0, bool mono = false);
Bytes mp3Frames(int count, std::uint8_t second = 0xFB);

// ---- FLAC ----
Bytes flacStreamInfo(int sampleRate, int channels, int bits, std::uint64_t totalSamples, int maxFrame = 0,
                     bool last = false);
Bytes flacComments(const std::vector<std::string>& comments, bool last = false);
Bytes flacPicture(const std::string& mime, const Bytes& picture, bool last = false);
Bytes flacBlock(int type, const Bytes& body, bool last);

// ---- Ogg ----
// One page with the given packets (each laced whole); `continued` marks a page that continues a
// packet, `lastPacketOpen` leaves the final packet open for the next page.
Bytes oggPage(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, const std::vector<Bytes>& packets,
              std::uint8_t headerType = 0, bool lastPacketOpen = false);
Bytes vorbisIdHeader(int channels, int sampleRate, int nominalBitRate);
Bytes vorbisCommentHeader(const std::vector<std::string>& comments);
Bytes speexHeader(int sampleRate, int mode, int channels, int bitRate, int frameSize);
Bytes vorbisCommentList(const std::vector<std::string>& comments);  // the bare list (Speex)

// ---- WAV ----
Bytes wavChunk(const std::string& id, const Bytes& body);  // padded to an even length
Bytes wavFmt(int formatTag, int channels, int sampleRate, int bits);
Bytes wav(const std::vector<Bytes>& chunks);  // RIFF header around the chunks

}  // namespace fixtures
