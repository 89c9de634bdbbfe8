#pragma once
// The output devices the sound server offers (the default one marked; the list follows every
// change the server reports) and the player's own volume and mute as the window shows them.
#include <QWidget>
#include <memory>
#include <string>

namespace soundlib {
class PulseMonitor;
}
namespace audio {
class AudioVolume;
}
namespace ui {
class SkinButton;
class SkinSlider;
}  // namespace ui
class QLabel;

class OutputDeviceList : public QWidget {
  Q_OBJECT
public:
  // `server`: the sound server's address; empty for the session's own.
  explicit OutputDeviceList(const std::string& server = {}, QWidget* parent = nullptr);
  ~OutputDeviceList() override;

  struct Device {
    QString name, description;
    bool isDefault = false;
  };
  const std::vector<Device>& devices() const { return devices_; }
  bool serverAnswers() const { return monitor_ != nullptr; }
  static QString noDeviceText() { return QStringLiteral("사용할 수 있는 사운드 출력장치가 없습니다."); }
  QSize sizeHint() const override;

signals:
  void devicesChanged();

protected:
  void paintEvent(QPaintEvent*) override;

private:
  void refresh();
  std::unique_ptr<soundlib::PulseMonitor> monitor_;
  std::vector<Device> devices_;
};

// The mute button, the volume slider and the "%d%%" text, kept in line with the volume object.
class VolumeDisplay : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSliderId = 10015;
  explicit VolumeDisplay(audio::AudioVolume& volume, QWidget* parent = nullptr);
  // The window calls this on 0x3D1 (volume or mute changed), 0x46A and 0x46B.
  void refresh();
  QString percentText() const;
  ui::SkinButton* muteButton() const { return mute_; }
  ui::SkinSlider* slider() const { return slider_; }

private:
  audio::AudioVolume& volume_;
  ui::SkinButton* mute_;
  ui::SkinSlider* slider_;
  QLabel* percent_;
};
