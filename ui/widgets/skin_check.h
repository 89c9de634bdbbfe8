#pragma once
// A check box in the player's look: a 14-pixel box (ticked on the accent colour) and an optional
// caption. A click toggles it and emits toggled()/clicked(); Space toggles from the keyboard.
#include <QAbstractButton>

namespace ui {

class SkinCheck : public QAbstractButton {
  Q_OBJECT
public:
  explicit SkinCheck(const QString& caption = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
  bool hovered_ = false;
};

// Paints the check mark box alone (lists draw it in their rows with the same look).
void paintCheckBox(QPainter& painter, const QRectF& box, bool checked, bool hovered, bool enabled);

}  // namespace ui
