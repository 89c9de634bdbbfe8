// The equaliser dialog on the real audio engine: a 1 kHz tone opened on the engine, then shaped
// by the dialog before it plays, is measured in what reached the output.
#include "ui/dialogs/eq_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QTest>

#include "audio/audio_files.h"
#include "audio/engine/equaliser.h"
#include "audio/engine/local_player.h"
#include "engine/message_recorder.h"
#include "settings/global.h"
#include "settings/ini_file.h"
#include "support/temp_dir.h"
#include "ui/qt_test_app.h"

using namespace std::chrono_literals;

namespace {

class EqDlgTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    ASSERT_TRUE(testsupport::makeTone(dir_->file("sine1k.wav"), 1.0, 1000.0, "", 0.1));
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    testsupport::qtApp();
    Global& g = Global::instance();
    g.load(out.file("zemyomusic.ini"), out.path());
    g.eqMode_ = g.eqPrevMode_ = 0;
    g.eqPreset_ = {};
  }
  void TearDown() override {
    Global::instance().eqMode_ = 0;
    Global::instance().eqPreset_ = {};
  }
  // Opens the tone on the engine with the settings as they are, lets `shape` work on the open song
  // through the dialog's band setter, then plays it to its end; the level that reached the output.
  double level(const std::function<void(CEQDlg::BandSetter)>& shape) {
    const std::string wav = out.file("played.wav");
    {
      testsupport::MessageRecorder window;
      soundlib::SoundLibrary lib(soundlib::OutputConfig::wav(wav));
      LocalPlayer player(lib);
      EXPECT_TRUE(player.InitDevice(window.hwnd()));
      PlayItem item;
      item.fileURI_ = dir_->file("sine1k.wav");
      EXPECT_EQ(player.open(&item, true), 1);
      shape([&](int step, int band) { player.setBandGain(step, band); });
      EXPECT_EQ(player.Start(), 1);
      EXPECT_TRUE(window.waitFor([&] { return player.ended(); }, 10s));
    }
    return testsupport::rmsLeft(testsupport::readFloatWav(wav), 11025, 40000);
  }
  testsupport::TempDir out;
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* EqDlgTest::dir_ = nullptr;

TEST_F(EqDlgTest, APresetChosenInTheDialogChangesTheSongAsItPlays) {
  const double flat = level([](auto) {});
  ASSERT_GT(flat, 0.02);
  // The engine's own preset path (mode set before opening) is what the dialog must sound like.
  Global::instance().eqMode_ = 12;  // Rock
  const double rockAtOpen = level([](auto) {});
  Global::instance().eqMode_ = 0;
  ASSERT_GT(std::fabs(testsupport::db(rockAtOpen / flat)), 0.5);

  const double rockLive = level([](CEQDlg::BandSetter setBand) {
    CEQDlg dlg(setBand, nullptr);
    dlg.show();
    dlg.presetMenu()->actions()[9]->trigger();  // 1120: Rock
    EXPECT_EQ(dlg.shownName(), "Rock");
    dlg.okButton()->click();
  });
  EXPECT_NEAR(testsupport::db(rockLive / rockAtOpen), 0.0, 0.1);
  EXPECT_EQ(Global::instance().eqMode_, 12);

  // Cancel after trying presets puts the sound of the opening moment back (here: off, flat).
  Global::instance().eqMode_ = 0;
  const double cancelled = level([](CEQDlg::BandSetter setBand) {
    CEQDlg dlg(setBand, nullptr);
    dlg.show();
    dlg.choosePreset(9);
    dlg.choosePreset(13);
    dlg.cancelButton()->click();
  });
  EXPECT_NEAR(testsupport::db(cancelled / flat), 0.0, 0.1);
  EXPECT_EQ(Global::instance().eqMode_, 0);

  // The 1 kHz slider at +12 gives 10 dB, heard at once.
  const double boosted = level([](CEQDlg::BandSetter setBand) {
    CEQDlg dlg(setBand, nullptr);
    dlg.show();
    dlg.moveBand(4, 12);
  });
  EXPECT_NEAR(testsupport::db(boosted / flat), 10.0, 0.3);
}

TEST_F(EqDlgTest, SwitchingAndDraggingFollowTheModesAndOkSavesTheMembersCurve) {
  Global& g = Global::instance();
  std::vector<std::pair<int, int>> applied;  // (step, band)
  CEQDlg dlg([&](int step, int band) { applied.emplace_back(step, band); }, nullptr);
  dlg.show();
  EXPECT_FALSE(dlg.isOn());
  dlg.onButton()->click();  // no previous mode: the member's own curve
  EXPECT_EQ(g.eqMode_, audio::EqUser);
  EXPECT_EQ(dlg.shownName(), "사용자 설정");
  dlg.choosePreset(12);
  EXPECT_EQ(dlg.slider(9)->value(), 5);
  dlg.offButton()->click();
  EXPECT_EQ(g.eqMode_, 0);
  EXPECT_EQ(g.eqPrevMode_, 12);
  EXPECT_EQ(dlg.shownName(), "Rock");  // while off, the preset that comes back
  applied.clear();
  dlg.onButton()->click();
  EXPECT_EQ(g.eqMode_, 12);
  ASSERT_EQ(applied.size(), 10u);
  EXPECT_EQ(applied[0], std::make_pair(3, 0));
  // Dragging one slider after a preset makes the curve the member's own.
  applied.clear();
  QTest::mouseClick(dlg.slider(2), Qt::LeftButton, {}, QPoint(15, 8));  // the top: +12
  EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{12, 2}}));
  EXPECT_EQ(g.eqMode_, audio::EqUser);
  EXPECT_EQ(dlg.shownName(), "사용자 설정");
  dlg.okButton()->click();
  IniFile ini;
  ASSERT_TRUE(ini.read(g.iniFile()));
  EXPECT_EQ(ini.get("EQ", "Mode").value_or(""), "1");
  EXPECT_EQ(ini.get("EQ", "Preset").value_or(""), "3,4,12,-4,-2,2,2,3,3,5");
  EXPECT_EQ(CEQDlg::nameOf(11), "R&B");
}

}  // namespace
