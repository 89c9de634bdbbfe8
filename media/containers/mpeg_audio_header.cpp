/*
 * Decodes a four-byte MPEG audio frame header through the bit-rate and sample-rate tables and
 * derives the frame length in bytes; isLayer3SyncByte lists the second header bytes that mark
 * layer III.
 */
#include "media/containers/mpeg_audio_header.h"

namespace media {
namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index].
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

// Per decode's bit layout, these are the sync bits plus MPEG-2.5 (E2, E3), MPEG-2 (F2, F3) or
// MPEG-1 (FA, FB) at layer III; each pair differs only in its lowest bit.
bool isLayer3SyncByte(std::uint8_t b) {
  return b == 0xE2 || b == 0xE3 || b == 0xF2 || b == 0xF3 || b == 0xFA || b == 0xFB;
}

std::optional<MpegAudioHeader> MpegAudioHeader::decode(const std::uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  int versionBits = (p[1] >> 3) & 3;
  int layerBits = (p[1] >> 1) & 3;
  int bitRateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
    return std::nullopt;

  MpegAudioHeader h;
  // Version bits 3, 2 and 0 give 1, 2 and 25; the value 1 was rejected above.
  h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  h.layer = 4 - layerBits;
  bool mpeg1 = h.version == 1;
  h.bitRate = kBitRates[mpeg1 ? 0 : 1][h.layer - 1][bitRateIndex] * 1000;
  h.sampleRate = kSampleRates[mpeg1 ? 0 : h.version == 2 ? 1 : 2][rateIndex];
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  h.padding = (p[2] >> 1) & 1;
  if (h.layer == 1) {
    h.samplesPerFrame = 384;
    h.frameSize = 12 * h.bitRate / h.sampleRate * 4;
    h.frameBytes = h.frameSize + (h.padding ? 4 : 0);
  } else {
    h.samplesPerFrame = (h.layer == 3 && !mpeg1) ? 576 : 1152;
    // MPEG-1 layer III at 128 kbit/s and 44.1 kHz gives 144 × 128000 / 44100 = 417 bytes, 418 with
    // padding.
    h.frameSize = static_cast<int>(static_cast<std::int64_t>(h.samplesPerFrame / 8) * h.bitRate / h.sampleRate);
    h.frameBytes = h.frameSize + (h.padding ? 1 : 0);
  }
  if (h.frameBytes < 4) return std::nullopt;
  return h;
}

}  // namespace media
