#pragma once
// The screen settings: the main window's background (the album picture, or one of seven colours)
// and its transparency, both previewed at once; cancelling puts both back.
#include <array>

#include "ui/dialogs/dialog_frame.h"

namespace look {
class Swatch;
}
namespace ui {
class SkinCheck;
class SkinSlider;
}  // namespace ui

class CScreenDlg : public CDialogFrame {
  Q_OBJECT
public:
  static constexpr int kDefaultCommand = 10011;
  static constexpr int kSliderCommand = 10012;
  static constexpr int kSwatches = 7;
  explicit CScreenDlg(QWidget* parent);

  // The backgrounds 1..7 as colours (0 is the album picture).
  static QColor backgroundColour(int type);
  // Slider percent -> transparency (0..95) -> the window's opacity.
  static int transparencyOf(int percent) { return percent * 95 / 100; }
  static double opacityOf(int transparency) { return (100 - transparency) * 255 / 100 / 255.0; }

  ui::SkinCheck* defaultCheck() const { return default_; }
  look::Swatch* swatch(int n) const { return swatches_[static_cast<size_t>(n)]; }
  ui::SkinSlider* slider() const { return slider_; }
  void chooseSwatch(int n);
  void chooseDefault();
  void moveSlider(int percent);

signals:
  // Redraw the main window's background for this type (0..7) at once.
  void backgroundChanged(int type);
  // Set the main window's opacity at once (1.0 opaque).
  void opacityChanged(double opacity);

protected:
  void onCommand(int command) override;

private:
  void showChoice();
  int savedBackground_, savedTransparency_;
  int transparency_;
  ui::SkinCheck* default_;
  std::array<look::Swatch*, kSwatches> swatches_{};
  ui::SkinSlider* slider_;
};
