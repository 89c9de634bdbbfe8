// Equaliser presets and the volume object's stepping rules.
#include <gtest/gtest.h>

#include "settings/global.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/equaliser.h"
#include "audio/engine/local_player.h"
#include "engine/message_recorder.h"

using namespace audio;

namespace {

// The expected values follow 5/6 dB per step, limited to ±10 dB: 3 × 5/6 = 2.5, −9 × 5/6 = −7.5,
// −5 × 5/6 = −25/6, and 13 gives the same 10 dB as 12.
TEST(EqualiserTest, StepsBecomeDecibelsLimitedToTen) {
  struct Case {
    int step;
    float db;
  } cases[] = {{0, 0.0f}, {12, 10.0f}, {13, 10.0f}, {-12, -10.0f}, {-9, -7.5f}, {3, 2.5f}, {-5, -25.0f / 6}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(eqStepToDb(c.step), c.db) << c.step;
}

// The gains and mode live in the process-wide Global, so both are saved here and put back at the
// end for the tests that run after this one.
TEST(EqualiserTest, PresetModesWriteTheirGainsAndOthersKeepTheMembers) {
  Global& g = Global::instance();
  const auto saved = g.eqPreset_;
  const int savedMode = g.eqMode_;
  const std::array<int, 10> mine{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    int mode;
    std::array<int, 10> expected;
  } cases[] = {{0, mine},
               {1, mine},
               {2, {}},
               {9, {-9, 3, 4, 3, 0, 2, -2, 2, 4, 3}},
               {11, {3, 4, 1, -2, -2, 0, 1, 3, 3, 3}},
               {12, {3, 4, 2, -4, -2, 2, 2, 3, 3, 5}},
               {14, {-5, -4, -1, 3, 3, 3, 3, 2, 1, 0}}};
  for (const auto& c : cases) {
    // The member's gains are restored before each case, so a mode that keeps them cannot pass by
    // keeping the previous preset's values. In the table, modes 0 and 1 keep them, 2 zeroes them,
    // and 9 to 14 write a preset.
    g.eqPreset_ = mine;
    g.eqMode_ = c.mode;
    applyEqPreset(g);
    EXPECT_EQ(g.eqPreset_, c.expected) << c.mode;
  }
  EXPECT_STREQ(eqPresets()[9].name, "Pop");
  EXPECT_STREQ(eqPresets()[1].name, "사용자 설정");
  g.eqPreset_ = saved;
  g.eqMode_ = savedMode;
}

// Members are built in declaration order, which matters: the player takes the library and the
// volume takes the player's address.
class VolumeTest : public ::testing::Test {
protected:
  soundlib::SoundLibrary lib{soundlib::OutputConfig::of(soundlib::OutputKind::Null)};
  LocalPlayer player{lib};
  AudioVolume volume{&player};
  testsupport::MessageRecorder window;
};

TEST_F(VolumeTest, ButtonsStepByFiveAndMuteAtZero) {
  struct Case {
    int from;
    bool up;
    int to;
    bool muted;
  } cases[] = {{50, true, 55, false}, {98, true, 100, false}, {3, false, 0, true},
               {5, false, 0, true},  {10, false, 5, false},  {0, true, 5, false}};
  for (const auto& c : cases) {
    volume.setVolume(c.from, AudioVolume::Origin::Settings);
    // Mute is set only when starting from 0, so the {0, up} case checks that stepping up from a
    // muted zero gives 5 and unmutes.
    volume.setMute(c.from == 0, AudioVolume::Origin::Settings);
    volume.stepButton(c.up);
    EXPECT_EQ(volume.volume(), c.to) << c.from;
    EXPECT_EQ(volume.muted(), c.muted) << c.from;
    // Each step is also written to the Global's volume_ and mute_.
    EXPECT_EQ(Global::instance().volume_, c.to);
    EXPECT_EQ(Global::instance().mute_, c.muted);
  }
}

// The expected values show the wheel step depending on the level. Going down from 12 the step is
// 2, then 1 below 10. Going up, 40 becomes 43 and 43 becomes 48. At the edges, 1 goes to 0 and
// mutes, and 99 stops at 100.
TEST_F(VolumeTest, WheelStepGrowsWithTheVolume) {
  volume.setVolume(12, AudioVolume::Origin::Settings);
  std::vector<int> down;
  for (int i = 0; i < 4; ++i) {
    volume.wheel(-120);
    down.push_back(volume.volume());
  }
  EXPECT_EQ(down, (std::vector<int>{10, 9, 8, 7}));
  volume.setVolume(40, AudioVolume::Origin::Settings);
  volume.wheel(120);
  EXPECT_EQ(volume.volume(), 43);
  volume.wheel(120);
  EXPECT_EQ(volume.volume(), 48);
  volume.setVolume(1, AudioVolume::Origin::Settings);
  volume.wheel(-120);
  EXPECT_EQ(volume.volume(), 0);
  EXPECT_TRUE(volume.muted());
  volume.wheel(120);
  EXPECT_FALSE(volume.muted());
  volume.setVolume(99, AudioVolume::Origin::Settings);
  volume.wheel(120);
  EXPECT_EQ(volume.volume(), 100);
}

// Messages left over from earlier tests are cleared so the first two posts are this test's own.
// Posts arrive asynchronously, hence the wait for at least four.
TEST_F(VolumeTest, SliderZeroMutesAndEveryChangeIsPosted) {
  window.clear();
  volume.setFromSlider(0);
  EXPECT_TRUE(volume.muted());
  volume.setFromSlider(30, AudioVolume::Origin::DeskBand);
  EXPECT_FALSE(volume.muted());
  EXPECT_EQ(volume.startVolume(), 30);
  ASSERT_TRUE(window.waitFor([&] { return window.of(UM_VOLUME_CHANGED).size() >= 4; }, std::chrono::seconds(2)));
  auto posted = window.of(UM_VOLUME_CHANGED);
  EXPECT_EQ(posted[0].wParam, 1u);  // volume
  EXPECT_EQ(posted[1].wParam, 2u);  // mute
}

}  // namespace
