/*
 * Checks how the media factory picks and opens containers. A table of path and MIME pairs goes
 * through containerClassFor, and each result is compared with an expected class name.
 * createContainer is then run on http addresses, on files in a temporary folder, and on missing or
 * folder paths. A last test builds one object of each of the six container classes without any
 * file and checks its mode, output-mode, codec and track answers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "media/containers/container_factory.h"
#include "media/containers/flac_container.h"
#include "media/containers/mp3_container.h"
#include "media/containers/mp4_container.h"
#include "media/containers/mpeg_container.h"
#include "media/containers/ogg_container.h"
#include "media/containers/wave_container.h"
#include "support/temp_dir.h"

namespace {

// One table row; an empty mime leaves the choice to the path alone.
struct Case {
  const char* path;
  const char* mime;
  const char* cls;  // "" = null
};

class FactoryRules : public ::testing::TestWithParam<Case> {};

TEST_P(FactoryRules, ChoosesTheClass) {
  const Case& c = GetParam();
  EXPECT_EQ(media::containerClassFor(c.path, c.mime), c.cls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FactoryRules,
    ::testing::Values(Case{"/m/a.mp3", "", "MP3Container"}, Case{"/m/a.MP3", "", "MP3Container"},
                      Case{"/m/a.wav", "", "WaveContainer"}, Case{"/m/a.mp2", "", "MPEGContainer"},
                      Case{"/m/a.Mp1", "", "MPEGContainer"}, Case{"/m/a.mp4", "", "MP4Container"},
                      Case{"/m/a.FLAC", "", "FLACContainer"}, Case{"/m/a.ogg", "", "OGGContainer"},
                      Case{"/m/a.m4a", "", ""}, Case{"/m/a.opus", "", ""},
                      // Five characters or fewer never match, whatever the ending.
                      Case{"a.mp3", "", ""}, Case{"b.wav", "", ""}, Case{"aa.mp3", "", "MP3Container"},
                      // The MIME type wins, case-insensitively; unknown types fall back to the name.
                      Case{"/m/a.wav", "AUDIO/MPEG", "MP3Container"}, Case{"x", "audio/x-wav", "WaveContainer"},
                      Case{"x", "video/mp4", "MP4Container"}, Case{"x", "audio/ogg", "OGGContainer"},
                      Case{"/m/a.flac", "audio/flac", "FLACContainer"},
                      // The query part of an address is not part of the name.
                      Case{"http://h/v.mp4?id=1&q=x.mp3", "", "MP4Container"},
                      Case{"http://h/a.mp3?x", "", "MP3Container"}, Case{"http://h/a?x.mp3", "", ""},
                      Case{"/m/flac", "", "FLACContainer"}),
    // "3_m_a_wav": the case's number, then its path with every other character as "_".
    [](const auto& info) {
      // The index keeps names unique, because "/m/a.wav" appears in two rows; row 0, "/m/a.mp3",
      // becomes "0__m_a_mp3".
      std::string name = std::to_string(info.index) + "_";
      // The cast to unsigned char keeps isalnum defined for bytes above 127. Every other character
      // becomes '_' because test names may hold only letters, digits and underscores.
      for (const char* p = info.param.path; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// An http address gives a container without the file being opened. The MIME type picks
// MP4Container, and the scheme matches in either case.
TEST(ContainerFactory, HttpPathsComeBackUnopenedForPushMode) {
  auto c = media::createContainer("http://127.0.0.1/v.mp4?token=1", "video/mp4");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(dynamic_cast<media::MP4Container*>(c.get()), nullptr);
  EXPECT_EQ(c->trackLimit(), 3);
  EXPECT_NE(media::createContainer("HTTP://127.0.0.1/a.mp3"), nullptr);
}

// A local mp3 or mp2 name with any content gives a container; a missing file or a directory gives
// null.
TEST(ContainerFactory, LocalFilesMustOpen) {
  testsupport::TempDir dir;
  dir.write("a.mp3", "anything");
  dir.write("c.mp2", "anything");
  EXPECT_NE(media::createContainer(dir.file("a.mp3")), nullptr);
  EXPECT_NE(dynamic_cast<media::MPEGContainer*>(media::createContainer(dir.file("c.mp2")).get()), nullptr);
  EXPECT_EQ(media::createContainer(dir.file("missing.mp3")), nullptr);
  EXPECT_EQ(media::createContainer(dir.path() + "/dir.mp3"), nullptr) << "a folder is no file";
  std::filesystem::create_directory(dir.file("dir.ogg"));
  EXPECT_EQ(media::createContainer(dir.file("dir.ogg")), nullptr);
  // A local MP4 opens; what it holds is for parse to judge.
  dir.write("v.mp4", "....ftypmp42");
  auto mp4 = media::createContainer(dir.file("v.mp4"));
  ASSERT_NE(mp4, nullptr);
  // The fake ftyp bytes are enough to open the file, but parse returns a negative result.
  EXPECT_LT(mp4->parse(), 0);
}

TEST(ContainerFactory, ModeAnswers) {
  media::MP3Container mp3;
  media::FLACContainer flac;
  media::MPEGContainer mpeg;
  media::OGGContainer ogg;
  media::WaveContainer wav;
  media::MP4Container mp4;
  for (media::ICContainer* c : std::initializer_list<media::ICContainer*>{&mp3, &flac, &mpeg, &ogg, &wav, &mp4})
    EXPECT_TRUE(c->supportsMode(1));
  EXPECT_FALSE(flac.supportsMode(2));
  EXPECT_FALSE(mpeg.supportsMode(2));
  EXPECT_TRUE(mpeg.supportsOutputMode(2));
  EXPECT_FALSE(mp3.supportsOutputMode(2));
  EXPECT_TRUE(ogg.supportsCodec(1006));
  EXPECT_TRUE(ogg.supportsCodec(1015));
  EXPECT_FALSE(wav.supportsCodec(1006));
  EXPECT_TRUE(mp3.supportsCodec(1021));
  EXPECT_EQ(mp4.trackInfo(0), nullptr);
  EXPECT_NE(mp3.trackInfo(5), nullptr);
}

}  // namespace
