// The output devices of a real (private) sound server, and the volume display over the volume object.
#include "ui/dialogs/device_volume.h"

#include <gtest/gtest.h>

#include <QTest>

#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "support/pulse_fixture.h"
#include "ui/qt_test_app.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_slider.h"

namespace {

// Lists device names in order, with the default marked by "*", e.g. {"first*", "second"}.
std::vector<QString> shown(const OutputDeviceList& list) {
  std::vector<QString> out;
  for (const auto& d : list.devices()) out.push_back(d.name + (d.isDefault ? "*" : ""));
  return out;
}

TEST(OutputDeviceListTest, ListsTheServersDevicesAndFollowsTheDefault) {
  testsupport::qtApp();
  testsupport::PulseDaemon pulse({"first", "second"});
  ASSERT_TRUE(pulse.ready());
  OutputDeviceList list(pulse.server());
  ASSERT_TRUE(list.serverAnswers());
  // QTRY polls for up to 3000 ms, because the list follows the server's changes only after they
  // arrive.
  QTRY_COMPARE_WITH_TIMEOUT(shown(list), (std::vector<QString>{"first*", "second"}), 3000);
  ASSERT_TRUE(pulse.setDefault("second"));
  QTRY_COMPARE_WITH_TIMEOUT(shown(list), (std::vector<QString>{"first", "second*"}), 3000);
  ASSERT_TRUE(pulse.removeSink("first"));
  QTRY_COMPARE_WITH_TIMEOUT(shown(list), (std::vector<QString>{"second*"}), 3000);
  // grab() paints the widget into a pixmap, so its drawing runs without a window on screen.
  list.grab();
}

TEST(OutputDeviceListTest, NoSoundServerShowsNoDevice) {
  testsupport::qtApp();
  // A socket path that does not exist, so no server can answer.
  OutputDeviceList list("unix:/nonexistent/pulse/native");
  EXPECT_FALSE(list.serverAnswers());
  EXPECT_TRUE(list.devices().empty());
  list.grab();  // paints its "no device" line
}

TEST(VolumeDisplayTest, ShowsTheVolumeObjectAndTheMemberChangesIt) {
  testsupport::qtApp();
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  LocalPlayer player(lib);
  audio::AudioVolume volume(&player);
  volume.setVolume(37, audio::AudioVolume::Origin::Settings);
  volume.setMute(false, audio::AudioVolume::Origin::Settings);
  VolumeDisplay display(volume);
  display.show();
  EXPECT_EQ(display.percentText(), "37%");
  EXPECT_EQ(display.slider()->value(), 37);
  // While muted, the display shows 0% and the mute button stays fixed; the second click brings
  // back 37%.
  display.muteButton()->click();
  EXPECT_TRUE(volume.muted());
  EXPECT_EQ(display.percentText(), "0%");
  EXPECT_TRUE(display.muteButton()->isFixed());
  display.muteButton()->click();
  EXPECT_EQ(display.percentText(), "37%");
  // A change from elsewhere (buttons, wheel, desk band) shows after the window's refresh.
  volume.stepButton(true);
  display.refresh();
  EXPECT_EQ(display.percentText(), "42%");
  // The slider dragged to its left end mutes.
  QTest::mouseClick(display.slider(), Qt::LeftButton, {}, QPoint(0, 8));
  EXPECT_TRUE(volume.muted());
  EXPECT_EQ(volume.volume(), 0);
}

}  // namespace
