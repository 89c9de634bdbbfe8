#pragma once
// The sound output panel: a small pop-up under the window's mute button with the player's volume
// and mute (VolumeDisplay) and the sound server's output devices with the default one marked
// (OutputDeviceList, following the server's changes). What the member changes is saved in the
// settings at once.
#include <QFrame>
#include <string>

class OutputDeviceList;
class VolumeDisplay;
namespace audio {
class AudioVolume;
}

namespace player {

class SoundPanel : public QFrame {
  Q_OBJECT
public:
  // `server`: the sound server the player plays on (empty: the session's own).
  SoundPanel(audio::AudioVolume& volume, const std::string& server, QWidget* parent);
  // Shows the panel under `anchor` (kept on its screen).
  void openAt(QWidget* anchor);
  VolumeDisplay* volumeDisplay() const { return volume_; }
  OutputDeviceList* devices() const { return devices_; }

private:
  VolumeDisplay* volume_;
  OutputDeviceList* devices_;
};

}  // namespace player
