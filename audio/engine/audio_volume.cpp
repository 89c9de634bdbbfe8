/*
 * Keeps the player volume (0..kMaximum) and mute state in one process-wide instance, applies them
 * to the LocalPlayer, mirrors them into Global and tells the main window through posted messages.
 * Each control (button, wheel, slider) sets the volume, then the mute, and finally stores both.
 */
#include "audio/engine/audio_volume.h"

#include <algorithm>

#include "settings/global.h"
#include "audio/engine/local_player.h"
#include "audio/engine/main_window_link.h"

namespace audio {

AudioVolume& AudioVolume::instance() {
  static AudioVolume volume;
  return volume;
}

// Uses player_ when it is set, otherwise the LocalPlayer singleton.
LocalPlayer& AudioVolume::player() const { return player_ ? *player_ : LocalPlayer::instance(); }

void AudioVolume::store() {
  Global::instance().volume_ = volume_;
  Global::instance().mute_ = muted_;
}

void AudioVolume::setVolume(int percent, Origin origin) {
  volume_ = std::clamp(percent, 0, kMaximum);
  // While muted the player gets 0, but volume_ keeps the chosen level.
  player().SetVolume(muted_ ? 0 : volume_.load());
  // Every change the member makes lands in the settings (the callers save the file); the values
  // that come from the settings are not written back while the other one is still unread.
  if (origin != Origin::Settings) store();
  postToMainWindow(UM_VOLUME_CHANGED, 1, 0);
}

void AudioVolume::setMute(bool mute, Origin origin) {
  muted_ = mute;
  player().SetVolume(mute ? 0 : volume_.load());
  if (origin != Origin::Settings) store();
  postToMainWindow(UM_VOLUME_CHANGED, 2, 0);
}

void AudioVolume::stepButton(bool up) {
  const int v = std::clamp(volume_ + (up ? 5 : -5), 0, kMaximum);
  // Only a step down that reaches 0 mutes: from 3, down gives clamp(-2) = 0 and mutes, while any
  // step up unmutes.
  const bool mute = !up && v < 1;
  setVolume(v, Origin::Button);
  setMute(mute, Origin::Button);
  store();
}

int AudioVolume::wheelStep(int before) {
  // Finer steps at low volume: at 15 a wheel notch up gives 17, at 50 it gives 55.
  if (before <= 10) return 1;
  if (before <= 20) return 2;
  if (before <= 40) return 3;
  return 5;
}

void AudioVolume::wheel(int delta) {
  if (delta == 0) return;
  const int step = wheelStep(volume_);
  const int v = std::clamp(volume_ + (delta > 0 ? step : -step), 0, kMaximum);
  setVolume(v, Origin::Wheel);
  setMute(v == 0, Origin::Wheel);
  store();
}

void AudioVolume::setFromSlider(int percent, Origin origin) {
  const int v = std::clamp(percent, 0, kMaximum);
  setVolume(v, origin);
  setMute(v == 0, origin);
  // store runs after both values are set, whatever the origin.
  store();
}

bool AudioVolume::outputDevicePresent() {
  player().SetDevice();
  return player().device() != 0;
}

void AudioVolume::initDevice(platform::WindowHandle mainWindow) { player().InitDevice(mainWindow); }

void AudioVolume::onSystemMute(bool muted) {
  // The system mute is kept apart from muted_ and does not change the player volume.
  systemMuted_ = muted;
  postToMainWindow(UM_SYSTEM_MUTE, 0, 0);
}

}  // namespace audio
