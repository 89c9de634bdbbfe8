// The FFmpeg loader on the machine's real libraries: loaders over names that cannot be loaded end
// in one clear error, and a preload raced by two users loads once and serves both.
#include "media/avlib/av_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "media/decoders/decoder.h"

using media::avlib::AvFunctions;
using media::avlib::AvRuntime;

namespace {

struct MissingCase {
  const char* name;
  int library;              // the entry replaced
  const char* replacement;  // "" drops the last entry
  const char* expected;     // part of the error
};

class AvRuntimeMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(AvRuntimeMissing, FailsOnceWithTheReason) {
  const MissingCase& c = GetParam();
  std::vector<std::string> names = AvRuntime::defaultSonames();
  if (*c.replacement)
    names[static_cast<std::size_t>(c.library)] = c.replacement;
  else
    names.pop_back();
  AvRuntime runtime(names);
  EXPECT_EQ(runtime.functions(), nullptr);
  EXPECT_NE(runtime.error().find(c.expected), std::string::npos) << runtime.error();
  // Later users get the same answer without another attempt.
  EXPECT_EQ(runtime.functions(), nullptr);
  EXPECT_EQ(runtime.loads(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AvRuntimeMissing,
    ::testing::Values(
        MissingCase{"NoSuchLibrary", media::avlib::kAvCodec, "libavcodec.so.0-not-installed",
                    "libavcodec.so.0-not-installed: cannot open shared object file"},
        // A library that opens but is not the one asked for: the first function it lacks is named.
        MissingCase{"LibraryWithoutTheFunctions", media::avlib::kSwScale, "libz.so.1",
                    "undefined symbol: sws_freeContext"},
        MissingCase{"IncompleteList", 0, "", "incomplete"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvRuntime, NamesTheLibrariesOfItsHeaders) {
  const auto names = AvRuntime::defaultSonames();
  ASSERT_EQ(names.size(), std::size_t{media::avlib::kLibraryCount});
  EXPECT_EQ(names[media::avlib::kAvCodec], "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
  EXPECT_EQ(names[media::avlib::kAvUtil], "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
}

TEST(AvRuntime, PreloadRacedByTwoUsersLoadsOnceAndServesBoth) {
  AvRuntime runtime(AvRuntime::defaultSonames());
  runtime.preload();
  const AvFunctions* seen[2] = {nullptr, nullptr};
  bool worked[2] = {false, false};
  std::vector<std::thread> users;
  for (int i = 0; i < 2; ++i) {
    users.emplace_back([&, i] {
      const AvFunctions* av = runtime.functions();
      seen[i] = av;
      if (!av) return;
      AVFrame* frame = av->av_frame_alloc();
      worked[i] = av->avcodec_find_decoder(i == 0 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_H264) != nullptr && frame;
      av->av_frame_free(&frame);
    });
  }
  for (auto& t : users) t.join();
  runtime.finishPreload();
  ASSERT_NE(seen[0], nullptr) << runtime.error();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(worked[0]);
  EXPECT_TRUE(worked[1]);
  EXPECT_EQ(runtime.loads(), 1);
  EXPECT_TRUE(runtime.error().empty());
  // Once loaded, another preload starts nothing.
  runtime.preload();
  runtime.finishPreload();
  EXPECT_EQ(runtime.loads(), 1);
}

TEST(AvRuntime, ProcessPreloadThenDecodersOnTwoThreads) {
  media::avlib::preload();
  std::atomic<int> made{0};
  std::vector<std::thread> users;
  for (std::int32_t codec : {CCFT_CODEC_MPEG_LAYER3, CCFT_CODEC_H264}) {
    users.emplace_back([&, codec] {
      media::ICFDecoder* d = media::CFT::createDecoder(codec);
      if (d) ++made;
      media::CFT::releaseDecoder(d);
    });
  }
  for (auto& t : users) t.join();
  media::avlib::finishPreload();
  EXPECT_EQ(made.load(), 2);
  EXPECT_EQ(media::avlib::processRuntime().loads(), 1);
  EXPECT_TRUE(media::avlib::loadError().empty());
}

TEST(AvRuntimeDeathTest, ProcessEndingDuringThePreloadEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The preload is still inside the loader when exit() runs the process's destructors.
  EXPECT_EXIT(
      {
        media::avlib::preload();
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
