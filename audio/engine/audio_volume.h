#pragma once
// The player's own volume and mute, applied to the playing stream (not to the system mixer), with the
// stepping rules of the buttons, the wheel, the slider and the desk band.
#include <atomic>

#include "platform/messages.h"

class LocalPlayer;

namespace audio {

class AudioVolume {
public:
  enum class Origin { Button, Wheel, Slider, DeskBand, Settings };
  static AudioVolume& instance();
  // `player` receives SetVolume; the process-wide engine by default.
  explicit AudioVolume(LocalPlayer* player = nullptr) : player_(player) {}

  int volume() const { return volume_; }
  bool muted() const { return muted_; }
  bool systemMuted() const { return systemMuted_; }
  static constexpr int kMaximum = 100;

  void setVolume(int percent, Origin origin);  // store, apply, post 0x3D1 (1)
  void setMute(bool mute, Origin origin);      // store, apply 0 or the volume, post 0x3D1 (2)
  // The volume buttons and menu: +-5; up unmutes, reaching 0 mutes.
  void stepButton(bool up);
  // The mouse wheel: the step grows with the volume (1, 2, 3, 5).
  void wheel(int delta);
  static int wheelStep(int volumeBefore);
  // Slider and desk band: the given percent; 0 mutes.
  void setFromSlider(int percent, Origin origin = Origin::Slider);
  // The engine's device walk; true when an output device is now in use.
  bool outputDevicePresent();
  void initDevice(platform::WindowHandle mainWindow);
  void onSystemMute(bool muted);  // the system's endpoint reported a mute change
  // What a new stream gets at its start.
  int startVolume() const { return muted_ ? 0 : volume_.load(); }

private:
  LocalPlayer& player() const;
  void store();  // into the settings' Volume and Mute
  LocalPlayer* player_;
  std::atomic<int> volume_{kMaximum};
  std::atomic<bool> muted_{false};
  std::atomic<bool> systemMuted_{false};
};

}  // namespace audio
