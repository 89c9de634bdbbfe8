// A player whose FFmpeg cannot be loaded: the process's loader is pointed at a library that is not
// installed before anything uses it (every case of this program does the same, so they agree in
// one process too). Songs, video decoders and pictures then fail through their normal paths, and
// the reason is logged once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

#include "audio/audio_files.h"
#include "audio/soundlib/errors.h"
#include "audio/soundlib/sound_library.h"
#include "media/avlib/av_runtime.h"
#include "media/decoders/decoder.h"
#include "media/picture/album_picture.h"
#include "support/temp_dir.h"
#include "vexil/log.h"

namespace {

constexpr const char* kMissing = "libavcodec.so.0-not-installed";

class AvMissing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> names = media::avlib::AvRuntime::defaultSonames();
    names[media::avlib::kAvCodec] = kMissing;
    ASSERT_TRUE(media::avlib::processRuntime().setSonames(names) ||
                media::avlib::loadError().find(kMissing) != std::string::npos)
        << "FFmpeg was loaded before the test could take it away";
    vexil::Log::instance().setPath(dir_.file("zemyomusic.log"));
    vexil::Log::instance().setEnabledFlag(&logOn_);
  }
  void TearDown() override {
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }
  int loggedFailures() {
    std::istringstream lines(dir_.read("zemyomusic.log"));
    int n = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find("AvRuntime::load FFmpeg cannot be loaded: ") != std::string::npos) {
        EXPECT_NE(line.find(std::string(kMissing) + ": cannot open shared object file"), std::string::npos)
            << line;
        ++n;
      }
    return n;
  }

  testsupport::TempDir dir_;
  std::atomic<bool> logOn_{true};
};

TEST_F(AvMissing, SongsVideoDecodersAndPicturesFailNormally) {
  ASSERT_TRUE(testsupport::makeTone(dir_.file("tone.wav"), 0.5));
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  // Twice: the second open fails the same way without loading again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(lib.streamCreateFile(dir_.file("tone.wav"), 0, 0, soundlib::kStreamDecode), 0u);
    EXPECT_EQ(lib.errorGetCode(), soundlib::kErrorCodec);
  }
  for (std::int32_t codec :
       {CCFT_CODEC_MP4_AAC, CCFT_CODEC_MPEG_LAYER3, CCFT_CODEC_OPUS, CCFT_CODEC_H264, CCFT_CODEC_MJPEG})
    EXPECT_EQ(media::CFT::createDecoder(codec), nullptr) << codec;

  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  PlayPicture image, still, thumb;
  std::uint32_t color = 0x123456;
  EXPECT_FALSE(media::decodeAlbumPicture(png, image, color));
  EXPECT_FALSE(media::decodeVideoPicture(png, still, thumb, color));
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_EQ(color, 0x123456u);

  EXPECT_EQ(media::avlib::processRuntime().loads(), 1);
  EXPECT_EQ(loggedFailures(), 1);
}

TEST_F(AvMissing, PreloadFailsQuietlyAndLeavesTheReason) {
  media::avlib::preload();
  media::avlib::finishPreload();
  EXPECT_NE(media::avlib::loadError().find(kMissing), std::string::npos) << media::avlib::loadError();
  EXPECT_EQ(media::CFT::createDecoder(CCFT_CODEC_H264), nullptr);
  EXPECT_EQ(media::avlib::processRuntime().loads(), 1);
}

}  // namespace
