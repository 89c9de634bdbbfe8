// The decoders over the reference service's generated videos, read by our MP4 reader and checked
// against FFmpeg's own command-line decode of the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "media/containers/container_factory.h"
#include "media/containers/mp4_container.h"
#include "media/decoders/decoder.h"
#include "media/decoders/jpeg_orientation.h"
#include "test_videos.h"

namespace {

using testsupport::commandOutput;
using testsupport::testVideo;

// Holds one frame read from a container: the track it belongs to, its time, and a copy of its
// bytes.
struct Sample {
  int track;
  std::uint64_t time;
  std::vector<std::uint8_t> bytes;
};

// Reads frames until readFrame returns a negative count, keeping every track's frames when
// onlyTrack is negative and only that track's frames otherwise.
std::vector<Sample> readSamples(media::ICContainer& c, int onlyTrack = -1) {
  std::vector<Sample> out;
  // The reused buffer holds twice the largest sample plus 64 bytes; a largest sample of 1000 bytes
  // would give 2064.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.streamInfo().largestSample) * 2 + 64);
  for (;;) {
    int track = -1;
    std::uint64_t time = 0;
    const int n = c.readFrame(&track, &time, buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) break;
    // Only the first n bytes are copied out, because the buffer is overwritten by the next read.
    if (onlyTrack < 0 || track == onlyTrack) out.push_back({track, time, {buffer.begin(), buffer.begin() + n}});
  }
  return out;
}

// Returns the index of the first track of the given type, or -1 when there is none; callers assert
// that the result is not negative.
int trackOfType(const media::ICContainer& c, media::TrackType type) {
  for (int i = 0; i < c.streamInfo().trackCount; ++i)
    if (c.trackInfo(i)->type == type) return i;
  return -1;
}

// Lets unique_ptr hand decoders back through releaseDecoder instead of delete, so a decoder is
// still released when an ASSERT leaves a test early.
struct DecoderDeleter {
  void operator()(media::ICFDecoder* d) const { media::CFT::releaseDecoder(d); }
};
using Decoder = std::unique_ptr<media::ICFDecoder, DecoderDeleter>;

// Returns null when the factory has no decoder for the codec or when configure fails, so a single
// ASSERT_NE in the caller covers both cases.
Decoder decoderFor(const media::TrackInfo& t) {
  Decoder d(media::CFT::createDecoder(t.codec));
  if (!d) return d;
  media::DecoderInput in;
  // DecoderInput fields are shared between kinds: audio passes its clock and channel count, while
  // video passes its width and height.
  in.rateOrWidth = t.type == media::TrackType::Audio ? t.clock : t.width();
  in.channelsOrHeight = t.type == media::TrackType::Audio ? t.channels : t.height();
  // Audio asks for 16-bit PCM; video asks for 32 bits, which matches the four bytes a pixel that
  // the picture tests below expect.
  in.bitsPerSample = t.type == media::TrackType::Audio ? 16 : 32;
  in.bitRate = t.bitRate;
  if (d->configure(t.config, in) < 0) d.reset();
  return d;
}

TEST(DecoderFactory, DecodersByCodec) {
  struct Case {
    std::int32_t codec;
    bool made;
  } cases[] = {{1017, true}, {1018, true}, {1021, true}, {1023, true}, {1037, true}, {2001, true},
               {2006, true}, {1016, false}, {2004, false}, {1006, false}, {0, false}, {-5, false}};
  // Each codec number is used as the factory receives it; release is called even for codecs that
  // gave no decoder, in which case it gets null.
  for (const Case& c : cases) {
    media::ICFDecoder* d = media::CFT::createDecoder(c.codec);
    EXPECT_EQ(d != nullptr, c.made) << c.codec;
    media::CFT::releaseDecoder(d);
  }
  // Releasing null must do nothing, since the loop above and the Decoder deleter can both pass it.
  media::CFT::releaseDecoder(nullptr);
}

TEST(AacDecoder, PcmEqualsFfmpegDecodeOfTheSameFile) {
  const std::string path = testVideo("mv_h264_aac");
  auto c = media::createContainer(path);
  ASSERT_NE(c, nullptr);
  ASSERT_GE(c->parse(), 0);
  const int audio = trackOfType(*c, media::TrackType::Audio);
  ASSERT_GE(audio, 0);
  Decoder d = decoderFor(*c->trackInfo(audio));
  ASSERT_NE(d, nullptr);
  // A 64 KiB output area receives each sample's PCM.
  std::vector<std::uint8_t> out(1 << 16);
  std::string pcm;
  for (const Sample& s : readSamples(*c, audio)) {
    bool key = false;
    // Every sample must be consumed whole, and getFormat after each call gives decodedBytes for
    // that call alone, which is the amount appended to pcm.
    const int used = d->decode(s.bytes.data(), static_cast<int>(s.bytes.size()), out.data(), static_cast<int>(out.size()), &key, false);
    ASSERT_EQ(used, static_cast<int>(s.bytes.size()));
    media::DecoderOutput f;
    d->getFormat(f);
    // Every AAC frame is reported as a key frame.
    EXPECT_TRUE(key);
    pcm.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(f.decodedBytes));
  }
  media::DecoderOutput f;
  d->getFormat(f);
  EXPECT_EQ(f.sampleRate, 44100);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.bitsPerSample, 16);
  // FFmpeg's decode with the edit list ignored keeps the encoder's priming samples, as we do.
  const std::string theirs =
      commandOutput("ffmpeg -v error -ignore_editlist 1 -i '" + path + "' -map 0:a -f s16le -acodec pcm_s16le -");
  // Empty output means ffmpeg is missing or failed, so no comparison is possible.
  ASSERT_FALSE(theirs.empty()) << "ffmpeg is needed to compare";
  ASSERT_EQ(pcm.size(), theirs.size());
  int worst = 0;
  // Both streams are compared as 16-bit samples; memcpy avoids unaligned reads, and a difference
  // of at most 1 allows for rounding between the two decoders.
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    std::int16_t a, b;
    std::memcpy(&a, pcm.data() + i, 2);
    std::memcpy(&b, theirs.data() + i, 2);
    worst = std::max(worst, std::abs(a - b));
  }
  EXPECT_LE(worst, 1) << "samples differ by more than rounding";
}

// Decodes every video sample (collecting the pictures held back by frame threads at the end).
struct Pictures {
  // count covers every picture; the other fields describe only the first picture, except sizes,
  // which holds each distinct output length, so a set with one entry means all pictures were the
  // same size.
  int count = 0;
  int firstType = 0;
  bool firstKey = false;
  std::vector<std::uint8_t> first;
  std::set<int> sizes;
};

Pictures decodeVideo(media::ICFDecoder& d, const std::vector<Sample>& samples, std::size_t capacity) {
  Pictures p;
  std::vector<std::uint8_t> out(capacity);
  // Returns without recording anything for a zero or negative length, which is how a decode that
  // gave no picture is reported.
  auto take = [&](int n, bool key) {
    if (n <= 0) return;
    media::DecoderOutput f;
    d.getFormat(f);
    if (p.count++ == 0) {
      p.firstType = f.frameType;
      p.firstKey = key;
      p.first.assign(out.begin(), out.begin() + n);
    }
    p.sizes.insert(n);
  };
  for (const Sample& s : samples) {
    bool key = false;
    const int n = d.decode(s.bytes.data(), static_cast<int>(s.bytes.size()), out.data(), static_cast<int>(out.size()), &key, true);
    // A zero result is allowed here because a frame-threaded decoder can hold pictures back; only
    // negative results count as errors.
    EXPECT_GE(n, 0);
    take(n, key);
  }
  // n starts at 1 so the drain runs at least once; calls with null input and size 0 are repeated
  // until one returns no picture.
  for (int n = 1; n > 0;) {
    bool key = false;
    n = d.decode(nullptr, 0, out.data(), static_cast<int>(out.size()), &key, true);
    take(n, key);
  }
  return p;
}

TEST(H264Decoder, PicturesAreBgrxOfTheStreamSizeAndMatchFfmpeg) {
  const std::string path = testVideo("mv_854x480");
  auto c = media::createContainer(path);
  ASSERT_NE(c, nullptr);
  ASSERT_GE(c->parse(), 0);
  const int video = trackOfType(*c, media::TrackType::Video);
  ASSERT_GE(video, 0);
  EXPECT_EQ(c->trackInfo(video)->codec, CCFT_CODEC_H264);
  Decoder d = decoderFor(*c->trackInfo(video));
  ASSERT_NE(d, nullptr);
  const auto samples = readSamples(*c, video);
  Pictures p = decodeVideo(*d, samples, media::kMaxPictureBytes);
  EXPECT_EQ(p.count, static_cast<int>(samples.size())) << "every sample gives a picture, the last ones at the end";
  // Every picture is 854 × 480 × 4 = 1,639,680 bytes, four bytes per pixel.
  EXPECT_EQ(p.sizes, std::set<int>{854 * 480 * 4});
  EXPECT_EQ(p.firstType, media::kFrameI);
  EXPECT_TRUE(p.firstKey);
  media::DecoderOutput f;
  d->getFormat(f);
  EXPECT_EQ(f.width, 854);
  EXPECT_EQ(f.height, 480);
  EXPECT_EQ(f.pixelFormat, media::kPixelFormatRgb);
  EXPECT_EQ(f.bitsPerPixel, 32);

  // Asks ffmpeg for only the first frame as bgr0, the same layout as the decoder's output, so the
  // bytes line up one for one.
  const std::string theirs = commandOutput("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt bgr0 -");
  ASSERT_EQ(theirs.size(), p.first.size());
  long total = 0;
  // Every fourth byte is padding and is skipped; the mean absolute difference over the 854 × 480 ×
  // 3 colour bytes must stay under 2.
  for (std::size_t i = 0; i < theirs.size(); ++i)
    if (i % 4 != 3) total += std::abs(int(std::uint8_t(theirs[i])) - int(p.first[i]));
  EXPECT_LT(static_cast<double>(total) / (854 * 480 * 3), 2.0) << "the first picture differs from FFmpeg's";
}

TEST(H264Decoder, ParameterSetsAloneGiveNoPictureButSayWhatTheyWere) {
  const std::string path = testVideo("mv_video_only");
  auto c = media::createContainer(path);
  ASSERT_NE(c, nullptr);
  ASSERT_GE(c->parse(), 0);
  const media::TrackInfo& t = *c->trackInfo(0);
  std::span<const std::uint8_t> sps, pps;
  ASSERT_TRUE(t.config.h264ParameterSets(sps, pps));
  // A decoder told nothing at configure learns the stream from its first inputs.
  Decoder d(media::CFT::createDecoder(CCFT_CODEC_H264));
  ASSERT_NE(d, nullptr);
  // Configuring with an empty CodecConfig and DecoderInput still succeeds, which is the case this
  // test depends on.
  ASSERT_EQ(d->configure(media::CodecConfig{}, media::DecoderInput{}), 0);
  std::vector<std::uint8_t> out(media::kMaxPictureBytes);
  // key starts true so the check below shows that decode clears it for parameter sets.
  bool key = true;
  media::DecoderOutput f;
  for (auto [set, type] : {std::pair{sps, media::kFrameSps}, std::pair{pps, media::kFramePps}}) {
    // Each parameter set is given the four-byte start code 0,0,0,1 ahead of it; decode returns 0
    // bytes and reports which set it was through frameType.
    std::vector<std::uint8_t> unit = {0, 0, 0, 1};
    unit.insert(unit.end(), set.begin(), set.end());
    EXPECT_EQ(d->decode(unit.data(), static_cast<int>(unit.size()), out.data(), static_cast<int>(out.size()), &key, true), 0);
    d->getFormat(f);
    EXPECT_EQ(f.frameType, type);
    EXPECT_FALSE(key);
  }
  Pictures p = decodeVideo(*d, readSamples(*c, 0), out.size());
  EXPECT_GT(p.count, 0);
  EXPECT_EQ(p.firstType, media::kFrameI);
  EXPECT_TRUE(p.firstKey);
}

TEST(H264Decoder, SeekLandsOnAKeyFrameThatDecodesFirst) {
  const std::string path = testVideo("mv_h264_aac");
  auto c = media::createContainer(path);
  ASSERT_NE(c, nullptr);
  ASSERT_GE(c->parse(), 0);
  const int video = trackOfType(*c, media::TrackType::Video);
  Decoder d = decoderFor(*c->trackInfo(video));
  ASSERT_NE(d, nullptr);
  // Key frames every 25 frames at 25 frames a second: 2.5 s goes back to the one at 2 s.
  std::int64_t positions[3] = {};
  // seek returns the time it landed on, which is the key frame at or before the requested time.
  EXPECT_NEAR(c->seek(2.5, positions), 2.0, 1e-3);
  auto samples = readSamples(*c, video);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.size(), 50u) << "4 s of 25 frames, from the key frame at 2 s";
  Pictures p = decodeVideo(*d, samples, media::kMaxPictureBytes);
  EXPECT_EQ(p.firstType, media::kFrameI);
  // Starting on a key frame means no sample is lost, so each one yields a picture.
  EXPECT_EQ(p.count, static_cast<int>(samples.size()));
}

// An APP1 segment with EXIF Orientation `value`, put in after the start-of-image marker.
std::vector<std::uint8_t> withOrientation(const std::vector<std::uint8_t>& jpeg, int value, bool bigEndian) {
  std::vector<std::uint8_t> tiff = bigEndian ? std::vector<std::uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                                                         0, std::uint8_t(value), 0, 0, 0, 0, 0, 0}
                                             : std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                                                         std::uint8_t(value), 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two length bytes but not the marker, so an APP1 body of n
  // bytes is written as n + 2.
  const std::size_t length = app1.size() + 2;
  // The first two bytes of the original picture stay in front, the new segment follows them, and
  // the rest of the picture comes after it.
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(MjpegDecoder, QuickTimeMotionJpegToBgrxWithOrientation) {
  const std::string path = testVideo("mv_mjpeg");
  auto c = media::createContainer(path);
  ASSERT_NE(c, nullptr);
  ASSERT_GE(c->parse(), 0);
  const media::TrackInfo& t = *c->trackInfo(0);
  EXPECT_EQ(t.codec, CCFT_CODEC_MJPEG) << "'mjpa' in a QuickTime file";
  Decoder d = decoderFor(t);
  ASSERT_NE(d, nullptr);
  auto samples = readSamples(*c, 0);
  ASSERT_GE(samples.size(), 2u);
  // One 320×240 picture at four bytes per pixel is 307,200 bytes.
  std::vector<std::uint8_t> out(320 * 240 * 4);
  bool key = false;
  EXPECT_EQ(d->decode(samples[0].bytes.data(), static_cast<int>(samples[0].bytes.size()), out.data(), static_cast<int>(out.size()), &key, true),
            320 * 240 * 4);
  media::DecoderOutput f;
  d->getFormat(f);
  EXPECT_EQ(f.pixelFormat, media::kPixelFormatJpeg32);
  EXPECT_EQ(f.orientation, 0) << "no EXIF";
  EXPECT_TRUE(key);
  // The same orientation value is written in both byte orders, and it must be read the same way
  // from each.
  for (bool bigEndian : {true, false}) {
    auto turned = withOrientation(samples[1].bytes, 6, bigEndian);
    EXPECT_EQ(d->decode(turned.data(), static_cast<int>(turned.size()), out.data(), static_cast<int>(out.size()), &key, true), 320 * 240 * 4);
    d->getFormat(f);
    EXPECT_EQ(f.orientation, 6) << (bigEndian ? "big-endian EXIF" : "little-endian EXIF");
    EXPECT_EQ(media::rotationForOrientation(f.orientation), 270);
  }
  // Too small an output buffer is refused, not overrun.
  EXPECT_LT(d->decode(samples[0].bytes.data(), static_cast<int>(samples[0].bytes.size()), out.data(), 100, &key, true), 0);
}

TEST(MjpegDecoder, OnePixelPicture) {
  const std::string path = testVideo("mv_1x1");
  auto c = media::createContainer(path);
  ASSERT_NE(c, nullptr);
  ASSERT_GE(c->parse(), 0);
  Decoder d = decoderFor(*c->trackInfo(0));
  ASSERT_NE(d, nullptr);
  auto samples = readSamples(*c, 0);
  ASSERT_FALSE(samples.empty());
  // A 1×1 picture needs 4 bytes, and decode returns the number of bytes written into the 16-byte
  // buffer.
  std::vector<std::uint8_t> out(16);
  bool key = false;
  EXPECT_EQ(d->decode(samples[0].bytes.data(), static_cast<int>(samples[0].bytes.size()), out.data(), 16, &key, true), 4);
}

// Our reader against ffprobe on real files: every packet at the same place with the same size (the
// edit list, which ffprobe would apply by dropping packets, is not the reader's business).
TEST(Mp4RealFiles, SamplesSitWhereFfprobeFindsThem) {
  for (const char* name : {"mv_h264_aac", "mv_h264_aac_moov_last", "mv_audio_only", "mv_mjpeg"}) {
    const std::string path = testVideo(name);
    const std::string probe =
        commandOutput("ffprobe -v error -ignore_editlist 1 -show_entries packet=stream_index,pos,size -of csv=p=0 '" +
                      path + "'");
    ASSERT_FALSE(probe.empty()) << "ffprobe is needed to compare";
    // Sets of (position, size, track) are compared, so packet order does not matter, and ffprobe's
    // stream index is compared directly against the reader's track index.
    std::set<std::tuple<std::uint64_t, std::uint32_t, int>> theirs, ours;
    std::istringstream lines(probe);
    for (std::string line; std::getline(lines, line);) {
      int stream = 0;
      unsigned long long size = 0, pos = 0;
      // Each row is read as stream, size, position; lines that do not give three numbers are
      // skipped.
      if (std::sscanf(line.c_str(), "%d,%llu,%llu", &stream, &size, &pos) == 3) theirs.insert({pos, std::uint32_t(size), stream});
    }
    media::MP4Container c;
    ASSERT_TRUE(c.open(path, "rb"));
    ASSERT_GE(c.parse(), 0) << name;
    media::mp4::SampleCursor cursor;
    // peek fills s with the next sample of the parsed movie and returns false when none are left;
    // advance then steps past that sample.
    for (media::mp4::SampleRef s; cursor.peek(c.movie(), s); cursor.advance(c.movie())) ours.insert({s.offset, s.size, s.track});
    EXPECT_EQ(ours, theirs) << name;
    EXPECT_FALSE(c.movie().sampleCountMismatch) << name;
  }
}

}  // namespace
