// The MP4 reader over files built box by box: tracks and tables per layout, the samples read in file
// mode and pushed in pieces, seeking, and hostile boxes.
#include <gtest/gtest.h>

#include <cstring>

#include "media/containers/codec.h"
#include "media/containers/container_factory.h"
#include "media/containers/mp4_container.h"
#include "mp4_fixtures.h"
#include "support/temp_dir.h"

namespace {

using fixtures::Bytes;
using fixtures::Mp4File;
using fixtures::Mp4Layout;
using fixtures::Mp4Track;

// A view over the string's bytes without a copy. The string must outlive every container opened on
// it, which holds here because each Mp4File lives for its whole test.
std::span<const std::uint8_t> span(const Bytes& b) { return {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}; }

// What the reader must hand out for a stored sample: H.264 with start codes for its NAL lengths.
Bytes delivered(const Mp4Track& t, const Bytes& stored) {
  if (t.format != "avc1") return stored;
  // The leading NAL length field of nalLength bytes is swapped for a four-byte start code. A
  // 30-byte sample comes back as 30 bytes with 4-byte lengths and as 32 bytes with 2-byte lengths.
  // Only the first length is replaced, so this fits samples that hold one NAL unit.
  return Bytes("\0\0\0\1", 4) + stored.substr(static_cast<std::size_t>(t.nalLength));
}

// One delivered sample. The defaulted == compares track, time and bytes, so whole lists from file
// mode and push mode can be compared.
struct Got {
  int track;
  std::uint64_t time;
  Bytes bytes;
  bool operator==(const Got&) const = default;
};

// Any negative readFrame result ends the list, an error as well as kReadEnd, so a failing read
// shows up as a short list. The 64 KiB buffer must hold the largest fixture sample.
std::vector<Got> readAll(media::MP4Container& c) {
  std::vector<Got> out;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    int track = -1;
    std::uint64_t time = 0;
    int n = c.readFrame(&track, &time, buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) break;
    out.push_back({track, time, Bytes(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(n))});
  }
  return out;
}

// Counts onHeader and onReady calls and copies each frame's bytes at once, so the kept list never
// relies on the container's data pointer after the call.
class Recorder : public media::ICContainerEvent {
public:
  void onHeader() override { ++headers; }
  void onReady() override { ++readies; }
  void onFrame(int track, std::uint64_t time, const std::uint8_t* data, int length) override {
    frames.push_back({track, time, Bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length))});
  }
  int headers = 0, readies = 0;
  std::vector<Got> frames;
};

Mp4Layout layoutOf(bool moovFirst, bool co64 = false, bool largeMdat = false) {
  Mp4Layout l;
  l.moovFirst = moovFirst;
  l.co64 = co64;
  l.largeMdat = largeMdat;
  return l;
}

struct LayoutCase {
  const char* name;
  std::vector<Mp4Track> tracks;
  Mp4Layout layout;
};

// shortNal stores 2-byte NAL lengths. constant gives its 25 sound samples a single size of 200
// bytes and one time run of 25 samples of 1024 ticks.
std::vector<LayoutCase> layoutCases() {
  Mp4Track shortNal = fixtures::videoTrack(9);
  shortNal.nalLength = 2;
  Mp4Track constant = fixtures::soundTrack(0);
  constant.constantSize = 200;
  constant.constantCount = 25;
  constant.stts = {{25, 1024}};
  return {
      {"moov first, video and sound", {fixtures::videoTrack(30, 3000, {1, 11, 21}), fixtures::soundTrack(50)}, layoutOf(true)},
      {"moov last", {fixtures::videoTrack(30, 3000, {1, 11, 21}), fixtures::soundTrack(50)}, layoutOf(false)},
      {"64-bit chunk offsets and media size", {fixtures::videoTrack(12), fixtures::soundTrack(20)},
       layoutOf(true, true, true)},
      {"video only", {fixtures::videoTrack(17)}, layoutOf(true)},
      {"sound only", {fixtures::soundTrack(33)}, layoutOf(true)},
      {"2-byte NAL lengths", {shortNal, fixtures::soundTrack(7)}, layoutOf(true)},
      {"constant sample size", {constant}, layoutOf(false)},
  };
}

class Mp4Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Mp4Layouts, TracksAndSamplesInFileMode) {
  const LayoutCase& c = GetParam();
  Mp4File f = fixtures::mp4File(c.tracks, c.layout);
  media::MP4Container mp4;
  ASSERT_TRUE(mp4.openMemory(span(f.bytes)));
  // In file mode, parse returns the fixture's mdatPayload, the count that the NAL test below
  // pushes as header bytes.
  ASSERT_EQ(mp4.parse(), static_cast<std::int64_t>(f.mdatPayload));
  const auto& s = mp4.streamInfo();
  EXPECT_EQ(s.trackCount, static_cast<int>(c.tracks.size()));
  EXPECT_EQ(s.totalFrames, static_cast<int>(f.samples.size()));
  EXPECT_EQ(s.mediaDataOffset, static_cast<std::int64_t>(f.samples.front().offset));
  for (std::size_t i = 0; i < c.tracks.size(); ++i) {
    const media::TrackInfo* t = mp4.trackInfo(static_cast<int>(i));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, c.tracks[i].kind == 'v' ? media::TrackType::Video : media::TrackType::Audio);
    EXPECT_EQ(t->codec, c.tracks[i].kind == 'v' ? CCFT_CODEC_H264 : CCFT_CODEC_MP4_AAC);
    EXPECT_EQ(mp4.movie().tracks[i].sampleCount, c.tracks[i].count());
  }
  // A track index one past the last gives null.
  EXPECT_EQ(mp4.trackInfo(static_cast<int>(c.tracks.size())), nullptr);

  std::vector<Got> got = readAll(mp4);
  ASSERT_EQ(got.size(), f.samples.size());
  std::vector<std::uint64_t> clock(c.tracks.size(), 0);
  for (std::size_t i = 0; i < got.size(); ++i) {
    const auto& want = f.samples[i];
    const Mp4Track& t = c.tracks[want.track];
    // Each sample adds its track's single time delta before the check, so a video track with delta
    // 3000 expects 3000, 6000, 9000, and so on.
    clock[want.track] += t.stts[0].second;  // every fixture track has one time run
    EXPECT_EQ(got[i].track, want.track) << i;
    EXPECT_EQ(got[i].time, clock[want.track]) << "sample times are end times, sample " << i;
    EXPECT_EQ(got[i].bytes, delivered(t, want.bytes)) << i;
  }
  // After the last sample, readFrame returns kReadEnd, and null track and time pointers are
  // accepted.
  EXPECT_EQ(mp4.readFrame(nullptr, nullptr, std::vector<std::uint8_t>(16).data(), 16), media::kReadEnd);
}

// Push mode, fed as a download would: header pieces until the tracks are known (fetching a
// trailing movie box separately), then the media bytes from the media data on.
std::vector<Got> pushAll(const Mp4File& f, std::size_t piece, Recorder& rec, int& headerResult) {
  // The first argument of each push names its bytes: 1 for the file from its start, 3 for the tail
  // after the media data, and 2 for media data from mediaDataOffset on.
  media::MP4Container mp4;
  mp4.setEventSink(&rec);
  const int unit = 102400;
  mp4.setOption(1, &unit, 1);
  mp4.setStreamSize(static_cast<std::int64_t>(f.bytes.size()));
  const auto* data = reinterpret_cast<const std::uint8_t*>(f.bytes.data());
  std::size_t pos = 0;
  headerResult = -1;
  // A result of -1 asks for more header bytes. 2 means the tracks are known, and 1 means the media
  // data came before the movie box.
  while (headerResult == -1 && pos < f.bytes.size()) {
    const std::size_t n = std::min(piece, f.bytes.size() - pos);
    headerResult = mp4.push(1, data + pos, static_cast<int>(n));
    pos += n;
  }
  if (headerResult == 1) {
    // The media data came first: the rest of the file after it holds the movie box.
    std::size_t tail = static_cast<std::size_t>(mp4.mediaDataEnd());
    int rc = -1;
    for (std::size_t at = tail; rc == -1 && at < f.bytes.size(); at += piece)
      rc = mp4.push(3, data + at, static_cast<int>(std::min(piece, f.bytes.size() - at)));
    EXPECT_EQ(rc, 2);
  }
  EXPECT_EQ(rec.readies, 1);
  int rc = -1;
  // Frames arrive through Recorder::onFrame while the pieces are pushed, not as return values.
  for (std::size_t at = static_cast<std::size_t>(mp4.streamInfo().mediaDataOffset); rc == -1 && at < f.bytes.size(); at += piece)
    rc = mp4.push(2, data + at, static_cast<int>(std::min(piece, f.bytes.size() - at)));
  EXPECT_EQ(rc, -3) << "the last sample ends the media";
  return rec.frames;
}

TEST_P(Mp4Layouts, PushInPiecesGivesTheFileModeSamples) {
  const LayoutCase& c = GetParam();
  Mp4File f = fixtures::mp4File(c.tracks, c.layout);
  media::MP4Container file;
  ASSERT_TRUE(file.openMemory(span(f.bytes)));
  ASSERT_GE(file.parse(), 0);
  const std::vector<Got> want = readAll(file);
  // One-byte pieces split every field and sample, and 7-byte pieces cut across 4-byte fields at
  // shifting places.
  for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(65536)}) {
    Recorder rec;
    int header = 0;
    std::vector<Got> got = pushAll(f, piece, rec, header);
    EXPECT_EQ(header, c.layout.moovFirst ? 2 : 1) << piece;
    EXPECT_EQ(rec.headers, 1) << piece;
    // Push mode must yield the same tracks, end times and bytes as readAll on the same file.
    EXPECT_TRUE(got == want) << "pieces of " << piece << ": " << got.size() << " of " << want.size() << " samples";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Mp4Layouts, ::testing::ValuesIn(layoutCases()),
                         [](const auto& info) {
                           // Letters and digits stay and every other character becomes '_', so
                           // "video only" becomes "video_only".
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Mp4Records, CodecConfigurationProfilesAndSizes) {
  Mp4Track v = fixtures::videoTrack(20, 3000, {1, 11});
  v.sps = Bytes("\x67\x64\x00\x28\xAC", 5);  // High profile (100)
  v.width = 854;
  v.height = 480;
  Mp4Track a = fixtures::soundTrack(40);
  Mp4File f = fixtures::mp4File({v, a});
  media::MP4Container mp4;
  ASSERT_TRUE(mp4.openMemory(span(f.bytes)));
  ASSERT_GE(mp4.parse(), 0);

  const media::TrackInfo* video = mp4.trackInfo(0);
  EXPECT_EQ(video->profile, 3006);
  EXPECT_EQ(video->width(), 854);
  EXPECT_EQ(video->height(), 480);
  EXPECT_EQ(video->clock, 90000);
  EXPECT_EQ(video->bitRate, 2000000);
  EXPECT_EQ(video->keyFrameInterval, 11) << "last sync sample 11 / (2 - 1)";
  // 30 frames per second follows from the 90000 clock over a sample duration of 3000 ticks.
  EXPECT_FLOAT_EQ(video->rate, 30.0f);
  std::span<const std::uint8_t> sps, pps;
  ASSERT_TRUE(video->config.h264ParameterSets(sps, pps));
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(sps.data()), sps.size()), v.sps);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(pps.data()), pps.size()), v.pps);

  const media::TrackInfo* sound = mp4.trackInfo(1);
  EXPECT_EQ(sound->profile, 2006) << "AAC LC";
  EXPECT_EQ(sound->clock, 44100);
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->bitRate, 192000);
  EXPECT_EQ(sound->keyFrameInterval, 300);
  // Three items: the track's asc bytes as stored, then the channel count and the output frequency
  // as 4-byte values, copied out with memcpy in host byte order.
  auto items = sound->config.items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].type, media::CodecConfig::AacConfig);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(items[0].bytes.data()), items[0].bytes.size()), a.asc);
  std::uint32_t channels = 0, frequency = 0;
  std::memcpy(&channels, items[1].bytes.data(), 4);
  std::memcpy(&frequency, items[2].bytes.data(), 4);
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(frequency, 44100u);

  // 854 x 480 x 4 = 1639680: width times height times four bytes.
  EXPECT_EQ(mp4.streamInfo().decodedFrameSize, 854 * 480 * 4);
  EXPECT_EQ(mp4.streamInfo().largestSample, 336) << "the largest 'stsz' entry of all tracks";
  // 40 x 1024 / 44100 = 0.9288 s, cut to 928 ms, is longer than the 20 / 30 = 0.667 s of video, so
  // the longer track sets the duration.
  EXPECT_EQ(mp4.mediaInfo().durationMs, 928) << "40 x 1024 sound samples at 44.1 kHz outlast 20 frames of 1/30 s";
}

TEST(Mp4Records, HighEfficiencyAacAndLowRatesReportTheOutputFrequency) {
  struct Case {
    Bytes asc;
    std::int32_t profile;
    std::uint32_t frequency;
  } cases[] = {
      {Bytes("\x13\x90", 2), 2006, 44100},              // LC 22050 Hz: implicit SBR doubles it
      {Bytes("\x2B\x92\x08\x00", 4), 2006, 44100},      // explicit SBR (type 5) at 22050 -> 44100, core LC
      {Bytes("\x12\x10\x56\xE5\x98", 5), 2006, 44100},  // LC 44.1 kHz with a sync extension but no SBR
  };
  // Each case builds a one-track sound file that differs only in its asc, then reads the third
  // config item and the profile.
  for (const Case& c : cases) {
    Mp4Track a = fixtures::soundTrack(5);
    a.asc = c.asc;
    Mp4File f = fixtures::mp4File({a});
    media::MP4Container mp4;
    ASSERT_TRUE(mp4.openMemory(span(f.bytes)));
    ASSERT_GE(mp4.parse(), 0);
    auto items = mp4.trackInfo(0)->config.items();
    ASSERT_EQ(items.size(), 3u);
    std::uint32_t frequency = 0;
    std::memcpy(&frequency, items[2].bytes.data(), 4);
    EXPECT_EQ(frequency, c.frequency) << testing::PrintToString(c.asc);
    EXPECT_EQ(mp4.trackInfo(0)->profile, c.profile);
  }
}

TEST(Mp4Seek, LandsOnTheSyncSampleAtOrBeforeTheTime) {
  // 30 frames of 1/30 s, key frames at 1, 11 and 21; sound alongside.
  Mp4File f = fixtures::mp4File({fixtures::videoTrack(30, 3000, {1, 11, 21}), fixtures::soundTrack(50)});
  // Frame n starts at (n - 1) / 30 s, so frame 11 starts at 0.333 s. At 0.30 s the seek still
  // lands on key frame 1, at 0.34 s on frame 11, and at 5.0 s, past the end, on the last key
  // frame, 21.
  struct Case {
    float seconds;
    std::uint32_t keySample;
  } cases[] = {{0.0f, 1}, {0.30f, 1}, {0.34f, 11}, {0.5f, 11}, {0.70f, 21}, {5.0f, 21}};
  for (const Case& c : cases) {
    media::MP4Container mp4;
    ASSERT_TRUE(mp4.openMemory(span(f.bytes)));
    ASSERT_GE(mp4.parse(), 0);
    // Finds the keySample-th sample of track 0 in file order. The front sample is only a fallback,
    // which these cases never reach.
    const auto& sample = [&]() -> const fixtures::Mp4Sample& {
      int n = 0;
      for (const auto& s : f.samples)
        if (s.track == 0 && ++n == static_cast<int>(c.keySample)) return s;
      return f.samples.front();
    }();
    // offsetForTime returns the offset and also moves the read position, since the next readFrame
    // gives the key frame.
    EXPECT_EQ(mp4.offsetForTime(c.seconds), static_cast<std::int64_t>(sample.offset)) << c.seconds;
    std::vector<std::uint8_t> buffer(4096);
    int track = -1;
    std::uint64_t time = 0;
    ASSERT_GT(mp4.readFrame(&track, &time, buffer.data(), static_cast<int>(buffer.size())), 0);
    EXPECT_EQ(track, 0);
    // Its time is an end time: key frame 11 reports 11 x 3000 = 33000.
    EXPECT_EQ(time, std::uint64_t(c.keySample) * 3000) << "the key frame is the next sample read";
    // timeAtOffset gives the start time instead: 10 / 30 s for frame 11.
    EXPECT_FLOAT_EQ(mp4.timeAtOffset(static_cast<std::int64_t>(sample.offset)), (c.keySample - 1) / 30.0f);
  }
}

TEST(Mp4Seek, SoundOnlyGoesBackToThePrevious300SamplePoint) {
  Mp4File f = fixtures::mp4File({fixtures::soundTrack(1000)});
  media::MP4Container mp4;
  ASSERT_TRUE(mp4.openMemory(span(f.bytes)));
  ASSERT_GE(mp4.parse(), 0);
  std::int64_t positions[3] = {};
  // 400 frames of 1024 samples at 44.1 kHz is 9.29 s: between the points at 301 and 601.
  const double reached = mp4.seek(400 * 1024 / 44100.0, positions);
  EXPECT_NEAR(reached, 300 * 1024 / 44100.0, 1e-4);
  // positions[0] holds the requested time in 44.1 kHz ticks, 409600, not the reached one.
  EXPECT_EQ(positions[0], static_cast<std::int64_t>(400 * 1024 / 44100.0 * 44100));
  std::vector<std::uint8_t> buffer(4096);
  std::uint64_t time = 0;
  ASSERT_GT(mp4.readFrame(nullptr, &time, buffer.data(), static_cast<int>(buffer.size())), 0);
  // The next sample read is 301, whose end time is 301 x 1024 = 308224.
  EXPECT_EQ(time, 301u * 1024);
}

// Boxes a hostile or broken file may hold, and the parse result each must end in.
Bytes withMoov(const Bytes& moovBody) {
  // Only the moov content differs between cases; the ftyp and the 64 bytes of mdat stay the same.
  return fixtures::box("ftyp", "isom" + fixtures::be32(0)) + fixtures::box("moov", moovBody) +
         fixtures::box("mdat", Bytes(64, 'm'));
}

Bytes trakWithStbl(const Bytes& stbl, const char* mediaHeader = "vmhd") {
  using namespace fixtures;
  // An mdhd of version 0: eight zero bytes of creation and modification times, timescale 90000,
  // duration 90000, then four zero bytes of language and reserved field.
  return box("trak", box("mdia", fullBox("mdhd", 0, Bytes(8, '\0') + be32(90000) + be32(90000) + be32(0)) +
                                     box("minf", fullBox(mediaHeader, 0, Bytes(8, '\0')) + box("stbl", stbl))));
}

TEST(Mp4Hostile, ParseErrors) {
  using namespace fixtures;
  // 70 bytes is less than the 78 bytes of fixed fields in a visual sample entry, so the entry is
  // cut short.
  Bytes shortAvc = fullBox("stsd", 0, be32(1) + box("avc1", Bytes(70, '\0')));
  // An esds whose first descriptor has tag 4, length 13 and object type byte 0x99, which these
  // cases expect to be refused.
  Bytes badOti = fullBox("stsd", 0, be32(1) + box("mp4a", Bytes(28, '\0') + fullBox("esds", 0, Bytes{4, 13, char(0x99)} + Bytes(12, '\0'))));
  Bytes badTag = fullBox("stsd", 0, be32(1) + box("mp4a", Bytes(28, '\0') + fullBox("esds", 0, Bytes{9, 2, 0, 0})));
  // "movie box past the end" claims 5000 bytes with only 100 present. The 64-bit case uses size 1
  // followed by an 8-byte size of 2^40. The nesting cases stop at their first empty or short box.
  struct Case {
    const char* name;
    Bytes file;
    std::int64_t result;
  } cases[] = {
      {"empty file", "", -1008},
      {"no movie box", box("ftyp", "isom") + box("mdat", "xxxx"), -1002},
      {"movie box past the end", box("ftyp", "isom") + be32(5000) + "moov" + Bytes(100, '\0'), -8},
      {"64-bit movie size past the end", box("ftyp", "isom") + be32(1) + "moov" + be64(1ull << 40) + Bytes(64, '\0'), -8},
      {"empty trak", withMoov(box("trak", "")), -1003},
      {"empty mdia", withMoov(box("trak", box("mdia", ""))), -1003},
      {"empty minf", withMoov(box("trak", box("mdia", box("minf", "")))), -1005},
      {"empty stbl", withMoov(trakWithStbl("")), -1006},
      {"short avc1 entry", withMoov(trakWithStbl(shortAvc)), -1007},
      {"unknown object type", withMoov(trakWithStbl(badOti, "smhd")), -1007},
      {"unknown descriptor", withMoov(trakWithStbl(badTag, "smhd")), -1007},
      {"empty udta", withMoov(box("udta", "")), -1010},
  };
  for (const Case& c : cases) {
    media::MP4Container mp4;
    ASSERT_TRUE(mp4.openMemory(span(c.file)));
    EXPECT_EQ(mp4.parse(), c.result) << c.name;
  }
}

TEST(Mp4Hostile, HugeCountsAndOddSizesStayBounded) {
  using namespace fixtures;
  struct Case {
    const char* name;
    Bytes stbl;
  } cases[] = {
      // A constant sample size with four billion samples: the count cannot exceed the file.
      {"constant size, huge count", fullBox("stsz", 0, be32(1) + be32(0xFFFFFFFF)) + fullBox("stco", 0, be32(1) + be32(40))},
      // Table counts larger than their boxes.
      {"counts past the boxes", fullBox("stsz", 0, be32(0) + be32(0x10000000) + be32(5)) +
                                    fullBox("stts", 0, be32(0x7FFFFFFF) + be32(1) + be32(1)) +
                                    fullBox("stss", 0, be32(0x7FFFFFFF) + be32(1)) +
                                    fullBox("stco", 0, be32(0x40000000) + be32(40))},
      // Zero-sized samples and chunks that all start at the same place.
      {"zero sizes", fullBox("stsz", 0, be32(0) + be32(4) + be32(0) + be32(0) + be32(0) + be32(0)) +
                         fullBox("stco", 0, be32(3) + be32(40) + be32(40) + be32(40))},
      // Chunk offsets far past the file.
      {"offsets past the file", fullBox("stsz", 0, be32(0) + be32(2) + be32(10) + be32(10)) +
                                    fullBox("co64", 0, be32(2) + be64(1ull << 50) + be64(~0ull))},
  };
  for (const Case& c : cases) {
    Bytes file = withMoov(trakWithStbl(c.stbl, "smhd"));
    media::MP4Container mp4;
    ASSERT_TRUE(mp4.openMemory(span(file)));
    const std::int64_t rc = mp4.parse();
    // Any result other than -1 passes.
    EXPECT_TRUE(rc >= 0 || rc < -1) << c.name;
    // The sample order may hold no more entries than the file has bytes, whatever the tables
    // claim.
    EXPECT_LE(mp4.movie().order.size(), file.size()) << c.name;
    std::vector<std::uint8_t> buffer(256);
    // At most ten reads, stopping early at kReadEnd, then a seek; both must return on these
    // tables.
    for (int i = 0; i < 10; ++i)
      if (mp4.readFrame(nullptr, nullptr, buffer.data(), static_cast<int>(buffer.size())) == media::kReadEnd) break;
    mp4.offsetForTime(3.0f);
  }
}

TEST(Mp4Push, RefusesWhatIsNoMp4) {
  // The first bytes pushed decide the result: a RIFF header gives -5, a leading free box -6, and a
  // box whose size of 4 is below its 8-byte header -4.
  struct Case {
    Bytes first;
    int result;
  } cases[] = {
      {Bytes("RIFF\x10\0\0\0WAVEfmt ", 16), -5},
      {fixtures::box("free", "abcd"), -6},
      {fixtures::be32(4) + "ftyp", -4},  // a box smaller than its header
  };
  for (const Case& c : cases) {
    media::MP4Container mp4;
    EXPECT_EQ(mp4.push(1, reinterpret_cast<const std::uint8_t*>(c.first.data()), static_cast<int>(c.first.size())), c.result);
  }
  // The media data of a stream whose tracks are not known yet is refused.
  media::MP4Container early;
  EXPECT_EQ(early.push(2, reinterpret_cast<const std::uint8_t*>("abc"), 3), -4);
}

TEST(Mp4Push, TailWithoutMovieBoxIsMalformed) {
  Mp4File f = fixtures::mp4File({fixtures::videoTrack(5)}, layoutOf(false));
  media::MP4Container mp4;
  Recorder rec;
  mp4.setEventSink(&rec);
  mp4.setStreamSize(static_cast<std::int64_t>(f.bytes.size()));
  // The whole moov-last file is pushed as header bytes. That gives result 1 and one onHeader call,
  // but no onReady while the movie box is missing.
  ASSERT_EQ(mp4.push(1, reinterpret_cast<const std::uint8_t*>(f.bytes.data()), static_cast<int>(f.bytes.size())), 1);
  EXPECT_EQ(rec.headers, 1);
  EXPECT_EQ(rec.readies, 0);
  // A free box of the tail's exact length, an 8-byte header plus filler, stands where the movie
  // box should be, and is refused with -4.
  Bytes notMoov = fixtures::box("free", Bytes(static_cast<std::size_t>(f.bytes.size() - mp4.mediaDataEnd()) - 8, 'f'));
  EXPECT_EQ(mp4.push(3, reinterpret_cast<const std::uint8_t*>(notMoov.data()), static_cast<int>(notMoov.size())), -4);
}

TEST(Mp4Factory, LocalMp4FilesOpenAndParse) {
  testsupport::TempDir dir;
  Mp4File f = fixtures::mp4File({fixtures::videoTrack(3), fixtures::soundTrack(3)});
  // The upper-case .MP4 name still selects MP4Container, and the local file opens and parses as it
  // does from memory.
  dir.write("clip.MP4", f.bytes);
  auto c = media::createContainer(dir.file("clip.MP4"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parse(), static_cast<std::int64_t>(f.mdatPayload));
  EXPECT_EQ(c->streamInfo().trackCount, 2);
}

}  // namespace

namespace {

TEST(Mp4Hostile, NalLengthPastItsSampleIsRefusedInBothModes) {
  Mp4File f = fixtures::mp4File({fixtures::videoTrack(3)});
  const fixtures::Mp4Sample& first = f.samples.front();
  // The sample size counts the 4-byte length field itself, so writing it there claims 4 more bytes
  // than follow.
  f.bytes.replace(static_cast<std::size_t>(first.offset), 4, fixtures::be32(first.size));  // 4 bytes too long
  media::MP4Container file;
  ASSERT_TRUE(file.openMemory(span(f.bytes)));
  ASSERT_GE(file.parse(), 0);
  std::vector<std::uint8_t> buffer(4096);
  // The bad sample is refused with -7 and passed over, so the next read returns the second sample.
  EXPECT_EQ(file.readFrame(nullptr, nullptr, buffer.data(), static_cast<int>(buffer.size())), -7);
  EXPECT_GT(file.readFrame(nullptr, nullptr, buffer.data(), static_cast<int>(buffer.size())), 0) << "the next sample reads";

  media::MP4Container pushed;
  Recorder rec;
  pushed.setEventSink(&rec);
  const auto* data = reinterpret_cast<const std::uint8_t*>(f.bytes.data());
  // The bytes before mdatPayload give result 2 as header. The rest, pushed as media data, gives
  // -4, and not one frame reaches the sink.
  ASSERT_EQ(pushed.push(1, data, static_cast<int>(f.mdatPayload)), 2);
  EXPECT_EQ(pushed.push(2, data + f.mdatPayload, static_cast<int>(f.bytes.size() - f.mdatPayload)), -4);
  EXPECT_TRUE(rec.frames.empty());
}

TEST(Mp4Hostile, SampleLargerThanTheReadBufferIsNotTruncated) {
  Mp4File f = fixtures::mp4File({fixtures::soundTrack(3)});
  media::MP4Container mp4;
  ASSERT_TRUE(mp4.openMemory(span(f.bytes)));
  ASSERT_GE(mp4.parse(), 0);
  std::vector<std::uint8_t> small(8);
  // An 8-byte buffer is too small for the first sample. The failed read does not move on, since
  // the next read returns that same sample's size.
  EXPECT_EQ(mp4.readFrame(nullptr, nullptr, small.data(), 8), media::MP4Container::kErrBufferTooSmall);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(mp4.streamInfo().largestSample));
  EXPECT_EQ(mp4.readFrame(nullptr, nullptr, buffer.data(), static_cast<int>(buffer.size())),
            static_cast<int>(f.samples[0].size))
      << "the same sample is read once the buffer is large enough";
}

}  // namespace
