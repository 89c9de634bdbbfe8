#pragma once
// The equaliser: on and off, the member's own curve, the presets and ten band sliders whose every
// move is heard at once on the playing song. OK saves; cancel puts back what was in force when the
// dialog opened, also on the playing song.
#include <array>
#include <functional>

#include "ui/dialogs/dialog_frame.h"

class QLabel;
class QMenu;
namespace ui {
class SkinButton;
}

// A vertical slider of whole steps from -12 to +12.
class BandSlider : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMax = 12;
  BandSlider(int band, QWidget* parent);
  int value() const { return value_; }
  void setValue(int v);  // from the program: no signal
  int valueAt(int y) const;

signals:
  void moved(int band, int value);  // from the member

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;

private:
  void moveTo(int v);
  int band_;
  int value_ = 0;
};

class CEQDlg : public CDialogFrame {
  Q_OBJECT
public:
  static constexpr int kFirstPresetCommand = 1111;  // presets 3..14 are 1111..1122
  // Sets one band of the playing song (step -12..12, band 0..9); the engine's setBandGain.
  using BandSetter = std::function<void(int step, int band)>;
  CEQDlg(BandSetter setBand, QWidget* parent);

  void switchOn();
  void switchOff();
  void choosePreset(int mode);  // 3..14
  void moveBand(int band, int step);
  void reset();
  bool isOn() const;
  QString shownName() const;
  BandSlider* slider(int band) const { return sliders_[static_cast<size_t>(band)]; }
  QAbstractButton* onButton() const;
  QAbstractButton* offButton() const;
  QMenu* presetMenu() const { return menu_; }

  static QString nameOf(int mode);  // what the preset list shows ("R&B", "사용자 설정")

protected:
  void onCommand(int command) override;

private:
  void applyAll(bool flat);
  void showState();
  void logState(const char* op) const;

  BandSetter setBand_;
  int openMode_, openPrevMode_;
  std::array<int, 10> openGains_;
  std::array<BandSlider*, 10> sliders_{};
  ui::SkinButton *on_, *off_, *preset_;
  QMenu* menu_;
  QLabel* name_;
};
