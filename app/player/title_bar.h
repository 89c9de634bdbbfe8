#pragma once
// The window's own title band (the window has no system frame): icon and title, the home button,
// and the menu, mode, minimise and close buttons. Dragging the band moves the window (through the
// window system where it offers that, so edge snapping works); a double click switches between
// the normal and the full-screen-wide ("전체모드") window. The buttons report the window's command
// numbers.
#include <QWidget>

namespace ui {
class SkinButton;
}
class QLabel;

namespace player {

class TitleBar : public QWidget {
  Q_OBJECT
public:
  explicit TitleBar(QWidget* parent = nullptr);
  // The compact modes show a shorter band without the home button.
  void setCompact(bool compact);
  ui::SkinButton* menuButton() const { return menu_; }

signals:
  void command(int number);
  void maximiseToggled();

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

private:
  ui::SkinButton* home_ = nullptr;
  ui::SkinButton* menu_ = nullptr;
  ui::SkinButton* mode_ = nullptr;
  QLabel* title_ = nullptr;
  QPoint dragOffset_;
  bool dragging_ = false;
};

}  // namespace player
