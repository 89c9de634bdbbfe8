/*
 * Tests the wave container parser against RIFF files built byte by byte. parse() returns the
 * offset of the data payload or an error code, and afterwards the track, stream and media info and
 * the frame reads reflect the fmt and data chunks. Chunks other than fmt and data are skipped
 * wherever they sit. The format tag, or the sub-format of an extensible header, picks the track
 * profile. Bad sizes, low rates and zero channels give a zero duration, and frame reads must then
 * stay within the data.
 */
#include <gtest/gtest.h>

#include "container_test_util.h"
#include "media/containers/codec.h"
#include "media/containers/wave_container.h"

using namespace fixtures;
using media::WaveContainer;

namespace {

TEST(WaveContainer, ExtraChunksAroundFmtAndData) {
  // 352800 bytes: 44100 frames per second × 4 bytes per stereo 16-bit frame × 2 s.
  Bytes data(44100 * 4 * 2, '\0');  // two seconds of 16-bit stereo
  Bytes file = wav({wavChunk("JUNK", Bytes(27, '\0')), wavFmt(1, 2, 44100, 16),
                    wavChunk("LIST", "INFOISFT" + le32(5) + "test" + Bytes(1, '\0')), wavChunk("fact", le32(88200)),
                    wavChunk("DATA", data), wavChunk("id3 ", Bytes(20, 'i'))});
  auto wave = openBytes<WaveContainer>(file);
  std::int64_t offset = wave->parse();
  ASSERT_GT(offset, 0);
  // The offset returned points at the payload; the chunk id sits 8 bytes before it (a 4-byte id,
  // then a 4-byte size). An upper-case DATA id is still found.
  EXPECT_EQ(file.substr(static_cast<std::size_t>(offset) - 8, 4), "DATA");
  const auto* t = wave->trackInfo(0);
  EXPECT_EQ(t->codec, CCFT_CODEC_WAV_PCM);
  EXPECT_EQ(t->profile, media::kWavFormatPcm);
  EXPECT_EQ(t->clock, 44100);
  EXPECT_EQ(t->channels, 2);
  EXPECT_EQ(t->bitsPerSample, 16);
  EXPECT_EQ(wave->byteRate(), 176400);
  // Each read covers 1152 frames: 2 channels × 16 bits × 1152 / 8 = 4608 bytes.
  EXPECT_EQ(wave->frameReadSize(), 2 * 16 * 1152 / 8);
  // 352800 / 44 = 8018 and 8018 / 4 = 2004, because the integer division drops the fractions.
  EXPECT_EQ(wave->mediaInfo().durationMs, 2004) << "data / (44100 / 1000) / 4, in integers";
  EXPECT_EQ(wave->streamInfo().mediaDataSize, static_cast<std::int64_t>(data.size()));

  std::vector<std::uint8_t> buf(10000);
  std::uint64_t time = 0;
  EXPECT_EQ(wave->readFrame(nullptr, &time, buf.data(), 10000), 4608);
  // Reading frame 3 sets the time to 3 × 1152 = 3456, counted in sample frames.
  EXPECT_EQ(wave->readFrameAt(3, nullptr, &time, buf.data(), 10000), 4608);
  EXPECT_EQ(time, 3u * 1152);
}

TEST(WaveContainer, SampleFormatsBecomeTheProfile) {
  struct Case {
    int tag;
    int profile;
  } cases[] = {{1, 0}, {3, 1000}, {6, 1001}, {7, 1002}, {2, 9000}, {0x55, 9000}};
  for (const auto& c : cases) {
    auto wave = openBytes<WaveContainer>(wav({wavFmt(c.tag, 1, 8000, 8), wavChunk("data", Bytes(8000, '\x80'))}));
    ASSERT_GT(wave->parse(), 0) << c.tag;
    EXPECT_EQ(wave->trackInfo(0)->profile, c.profile) << c.tag;
    // 8000 one-byte mono samples at 8000 Hz: 8000 / (8000 / 1000) / 1 = 1000 ms.
    EXPECT_EQ(wave->mediaInfo().durationMs, 1000) << c.tag;
  }
  // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format.
  Bytes ext = le16(0xFFFE) + le16(2) + le32(48000) + le32(48000 * 8) + le16(8) + le16(32) + le16(22) + le16(32) +
              le32(3) + le16(3) + Bytes(14, '\0');
  auto wave = openBytes<WaveContainer>(wav({wavChunk("fmt ", ext), wavChunk("data", Bytes(800, '\0'))}));
  ASSERT_GT(wave->parse(), 0);
  EXPECT_EQ(wave->trackInfo(0)->profile, media::kWavFormatFloat);
}

TEST(WaveContainer, OddAndHostileFiles) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool hasData;
    int durationMs;
  } cases[] = {
      {"no data chunk", wav({wavFmt(1, 2, 44100, 16), wavChunk("LIST", "x")}), false, 0},
      {"chunk longer than the file", wav({wavFmt(1, 2, 44100, 16), "junk" + le32(0xFFFFFFF0) + "abc"}), false, 0},
      {"streamed data size", wav({wavFmt(1, 1, 8000, 16), "data" + le32(0xFFFFFFFF) + Bytes(16000, '\0')}), true, 1000},
      {"rate below 1000", wav({wavFmt(1, 1, 500, 16), wavChunk("data", Bytes(1000, '\0'))}), true, 0},
      {"zero channels", wav({wavFmt(1, 0, 44100, 16), wavChunk("data", Bytes(1000, '\0'))}), true, 0},
  };
  // The streamed case claims 0xFFFFFFFF bytes yet gets 1000 ms from the 16000 bytes really there
  // (16000 / 8 / 2). A rate of 500 gives 500 / 1000 = 0 in integers and a duration of 0, and zero
  // channels also give 0.
  for (const auto& c : cases) {
    auto wave = openBytes<WaveContainer>(c.bytes);
    std::int64_t r = wave->parse();
    EXPECT_EQ(r > 0, c.hasData) << c.name;
    EXPECT_EQ(wave->mediaInfo().durationMs, c.durationMs) << c.name;
    std::vector<std::uint8_t> buf(5000);
    wave->readFrame(nullptr, nullptr, buf.data(), 5000);  // never reads beyond the data
  }
  // A RIFX header, and a file with a data chunk but no fmt chunk, are both refused with
  // kErrNotWave.
  EXPECT_EQ(openBytes<WaveContainer>("RIFX" + Bytes(40, '\0'))->parse(), WaveContainer::kErrNotWave);
  EXPECT_EQ(openBytes<WaveContainer>(wav({wavChunk("data", "x")}))->parse(), WaveContainer::kErrNotWave);
}

}  // namespace
