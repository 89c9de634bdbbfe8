#pragma once
// The horizontal slider of the player: the playing position (with the buffered share behind it)
// and the volume. It tells its owner what the member does with two signals that carry the
// slider's number and the value in whole units of its range (per cent for both sliders):
//   moving(id, value)    while the thumb is dragged — the owner may show the value but must not
//                        act on "the song ended" meanwhile (the thumb, not the song, moved);
//   released(id, value)  once, when the button is let go (or a key changed the value): act now.
// Values the program sets (setValue, setBuffered) never emit anything. The value of a pointer
// position is (x − thumb / 2) × range / (width − thumb), clamped to [minimum, maximum].
// Repaints happen only when the drawn position changes by a pixel, so a position report every
// 150 ms costs nothing while the song advances by less than a pixel.
#include <QWidget>

namespace ui {

class SkinSlider : public QWidget {
  Q_OBJECT
public:
  explicit SkinSlider(int id, QWidget* parent = nullptr);

  int id() const { return id_; }
  void setRange(double minimum, double maximum);
  double minimum() const { return min_; }
  double maximum() const { return max_; }
  void setValue(double value);
  double value() const { return value_; }
  // The buffered share, in the same units as the value; shown when showBuffered is on.
  void setBuffered(double value);
  void setShowBuffered(bool on);
  void setSeekable(bool on) { seekable_ = on; }
  void setShowThumbAlways(bool on);
  // Keyboard step (arrow keys); Page Up/Down take five steps.
  void setStep(double step) { step_ = step; }
  bool dragging() const { return dragging_; }

  // The value a pointer at x (widget coordinates) stands for.
  double valueAt(int x) const;

  QSize sizeHint() const override { return {120, 16}; }

signals:
  void moving(int id, int value);
  void released(int id, int value);

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

private:
  int pixelOf(double value) const;
  void setValueInternal(double value);

  int id_;
  double min_ = 0.0, max_ = 100.0;
  double value_ = 0.0, buffered_ = 0.0, step_ = 1.0;
  bool showBuffered_ = false, seekable_ = true, showThumbAlways_ = false;
  bool dragging_ = false, hovered_ = false;
  static constexpr int kThumb = 12;
};

}  // namespace ui
