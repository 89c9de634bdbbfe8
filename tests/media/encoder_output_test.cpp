// Files written by the common encoders (lame, ffmpeg, flac, oggenc), read back through the
// factory exactly as the play list reads local files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "media/containers/codec.h"
#include "media/containers/container_factory.h"
#include "media/containers/tag_reader.h"
#include "media/containers/tag_text.h"
#include "media_fixtures.h"
#include "support/temp_dir.h"

namespace {

// Asks the shell whether the tool is on the path; a zero status from std::system means "command
// -v" found it.
bool have(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Discards the command's output and reports success only on a zero exit status.
bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

class EncoderOutput : public ::testing::Test {
protected:
  // Runs once for the suite, so every test shares the same temporary folder and source files until
  // TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    // Three seconds of a 440 Hz tone, 44.1 kHz stereo, and a small JPEG cover.
    std::string pcm;
    // 44100 × 3 = 132,300 frames; each 16-bit sample is written twice, once for the left channel
    // and once for the right, and an amplitude of 8000 stays well within the int16 range.
    for (int i = 0; i < 44100 * 3; ++i) {
      auto s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
      pcm += fixtures::le16(static_cast<std::uint16_t>(s)) + fixtures::le16(static_cast<std::uint16_t>(s));
    }
    dir_->write("tone.wav", fixtures::wav({fixtures::wavFmt(1, 2, 44100, 16), fixtures::wavChunk("data", pcm)}));
    // cover.jpg exists only when ffmpeg is installed.
    if (have("ffmpeg"))
      run("ffmpeg -y -f lavfi -i color=c=red:s=32x32 -frames:v 1 " + dir_->file("cover.jpg"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string in(const char* name) { return dir_->file(name); }

  // A missing or unparsed tag set is recorded as a failure, but an empty LocalTags is returned so
  // that the test can continue and report its other checks.
  static media::LocalTags read(const std::string& path) {
    auto tags = media::readLocalTags(path);
    EXPECT_TRUE(tags.has_value()) << path;
    if (!tags) return {};
    EXPECT_TRUE(tags->parsed) << path;
    return *tags;
  }

  static testsupport::TempDir* dir_;
};
// The shared folder pointer is defined here; it is null whenever no suite is running.
testsupport::TempDir* EncoderOutput::dir_ = nullptr;

TEST_F(EncoderOutput, LameMp3WithId3v2AndCover) {
  if (!have("lame")) GTEST_SKIP() << "lame not installed";
  std::string out = in("lame.mp3");
  ASSERT_TRUE(run("lame --quiet -b 128 --add-id3v2 --tt 'Lame Title' --ta 'Lame Artist' --tl 'Lame Album' --ti " +
                  in("cover.jpg") + " " + in("tone.wav") + " " + out));
  auto tags = read(out);
  EXPECT_EQ(tags.title, "Lame Title");
  EXPECT_EQ(tags.artist, "Lame Artist");
  EXPECT_EQ(tags.album, "Lame Album");
  EXPECT_EQ(tags.durationMs, 3000);
  EXPECT_EQ(tags.pictureKind, media::PictureKind::Jpeg);
  ASSERT_GT(tags.picture.size(), 2u);
  // 0xFF 0xD8 is the JPEG start-of-image marker, so the picture's bytes come back untouched.
  EXPECT_EQ(tags.picture[0], 0xFF);
  EXPECT_EQ(tags.picture[1], 0xD8);

  auto c = media::createContainer(out);
  ASSERT_GE(c->parse(), 0);
  EXPECT_EQ(c->trackInfo(0)->codec, CCFT_CODEC_MPEG_LAYER3);
  EXPECT_EQ(c->trackInfo(0)->clock, 44100);
  // lame's "-b 128" is in kbit/s, so the reader reports 128000 bit/s.
  EXPECT_EQ(c->trackInfo(0)->bitRate, 128000);
}

TEST_F(EncoderOutput, FfmpegMp3Id3v24Utf8AndId3v23Utf16) {
  if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  // The tags use Korean text with a space, so both ID3v2.3 and ID3v2.4 text encodings must be
  // decoded correctly to match.
  for (int version : {3, 4}) {
    std::string out = in(version == 3 ? "v23.mp3" : "v24.mp3");
    ASSERT_TRUE(run("ffmpeg -y -i " + in("tone.wav") + " -i " + in("cover.jpg") +
                    " -map 0 -map 1 -c:a libmp3lame -b:a 96k -c:v copy -id3v2_version " + std::to_string(version) +
                    " -metadata title='노래 제목' -metadata artist='가수' -metadata album='앨범' " + out));
    auto tags = read(out);
    EXPECT_EQ(tags.title, "노래 제목") << version;
    EXPECT_EQ(tags.artist, "가수") << version;
    EXPECT_EQ(tags.album, "앨범") << version;
    EXPECT_EQ(tags.durationMs, 3000) << version;
    EXPECT_EQ(tags.pictureKind, media::PictureKind::Jpeg) << version;
    EXPECT_GT(tags.picture.size(), 100u) << version;
  }
}

TEST_F(EncoderOutput, FlacWithPicture) {
  if (!have("flac")) GTEST_SKIP() << "flac not installed";
  std::string out = in("tone.flac");
  ASSERT_TRUE(run("flac --silent -f --tag=TITLE=플락 --tag=ARTIST=Flac\\ Artist --picture=" + in("cover.jpg") +
                  " -o " + out + " " + in("tone.wav")));
  auto tags = read(out);
  EXPECT_EQ(tags.title, "플락");
  EXPECT_EQ(tags.artist, "Flac Artist");
  // For this FLAC file the tags carry no length; only the container below reports the stream
  // details.
  EXPECT_EQ(tags.durationMs, 0);
  EXPECT_EQ(tags.pictureKind, media::PictureKind::Png) << "FLAC pictures are always reported as PNG";
  // The picture bytes still begin with the JPEG marker even though the kind is reported as PNG.
  EXPECT_EQ(tags.picture[0], 0xFF);

  auto c = media::createContainer(out);
  ASSERT_GT(c->parse(), 0);
  EXPECT_EQ(c->trackInfo(0)->clock, 44100);
  EXPECT_EQ(c->trackInfo(0)->channels, 2);
  EXPECT_EQ(c->trackInfo(0)->bitsPerSample, 16);
  // readFrame accepts null track and time pointers when only the frame bytes are wanted.
  std::vector<std::uint8_t> frame(c->streamInfo().largestSample + 16);
  EXPECT_GT(c->readFrame(nullptr, nullptr, frame.data(), static_cast<int>(frame.size())), 0);
}

TEST_F(EncoderOutput, OggencVorbis) {
  if (!have("oggenc")) GTEST_SKIP() << "oggenc not installed";
  std::string out = in("tone.ogg");
  ASSERT_TRUE(run("oggenc -Q -t '오그 제목' -a 'Ogg Artist' -l Album -o " + out + " " + in("tone.wav")));
  auto tags = read(out);
  EXPECT_EQ(tags.title, "오그 제목");
  EXPECT_EQ(tags.artist, "Ogg Artist");
  EXPECT_EQ(tags.durationMs, 3000);
  auto c = media::createContainer(out);
  ASSERT_GT(c->parse(), 0);
  EXPECT_EQ(c->trackInfo(0)->codec, CCFT_CODEC_VORBIS);
  EXPECT_EQ(c->trackInfo(0)->clock, 44100);
  EXPECT_EQ(c->trackInfo(0)->channels, 2);
}

TEST_F(EncoderOutput, FfmpegSpeexInOgg) {
  if (!have("ffmpeg") || !run("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libspeex"))
    GTEST_SKIP() << "ffmpeg without libspeex";
  std::string out = in("speex.ogg");
  ASSERT_TRUE(run("ffmpeg -y -i " + in("tone.wav") + " -ar 16000 -ac 1 -c:a libspeex -metadata title='Speex Title' " +
                  "-metadata artist='스피커' " + out));
  auto tags = read(out);
  EXPECT_EQ(tags.title, "Speex Title");
  EXPECT_EQ(tags.artist, "스피커");
  // Speex through ffmpeg is allowed to be up to 40 ms off from the 3 s tone.
  EXPECT_NEAR(tags.durationMs, 3000, 40);
  auto c = media::createContainer(out);
  ASSERT_GT(c->parse(), 0);
  EXPECT_EQ(c->trackInfo(0)->codec, CCFT_CODEC_SPEEX);
  EXPECT_EQ(c->trackInfo(0)->clock, 16000);
  EXPECT_EQ(c->trackInfo(0)->channels, 1);
}

TEST_F(EncoderOutput, FfmpegWavWithListChunk) {
  if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  std::string out = in("ffmpeg.wav");
  ASSERT_TRUE(run("ffmpeg -y -i " + in("tone.wav") + " -ac 1 -ar 22050 -metadata title=Wave " + out));
  auto c = media::createContainer(out);
  ASSERT_NE(c, nullptr);
  ASSERT_GT(c->parse(), 0);
  EXPECT_EQ(c->trackInfo(0)->clock, 22050);
  EXPECT_EQ(c->trackInfo(0)->channels, 1);
  // The sample rate is taken in whole kHz (22), so the length comes out a little long.
  EXPECT_EQ(c->mediaInfo().durationMs, 3006);

  std::string fl = in("float.wav");
  // Writing 32-bit float samples must set the track's profile to kWavFormatFloat instead of plain
  // PCM.
  ASSERT_TRUE(run("ffmpeg -y -i " + in("tone.wav") + " -c:a pcm_f32le " + fl));
  auto f = media::createContainer(fl);
  ASSERT_GT(f->parse(), 0);
  EXPECT_EQ(f->trackInfo(0)->profile, media::kWavFormatFloat);
}

TEST_F(EncoderOutput, DescribeShowsTheRecords) {
  bool ok = false;
  std::string text = media::describeContainer(in("tone.wav"), "", ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(text.find("container: WaveContainer"), std::string::npos) << text;
  // The source tone has 132,300 frames at 44.1 kHz, taken as 44 per millisecond: 132,300 / 44 =
  // 3006.8, which comes out as 3006, the same result as the 22 kHz file above (66,150 / 22).
  EXPECT_NE(text.find("duration ms: 3006"), std::string::npos) << text;
  EXPECT_NE(text.find("clock: 44100"), std::string::npos) << text;
  // A file that does not exist sets ok to false, and the returned text names the failed open.
  text = media::describeContainer(in("missing.flac"), "", ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("open: failed"), std::string::npos);
}

}  // namespace
