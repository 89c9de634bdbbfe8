#pragma once
// Keys and mouse over a page: while Ctrl is held only Ctrl+A, C, V and X reach the page; Ctrl and
// Ctrl+arrows are handed to the player's hot keys; Ctrl + wheel is the player's volume instead of
// the page's zoom; the right button never reaches the page, so pages show no context menu.
// Installed on a view, it follows the view's render widget as the engine replaces it.
#include <QObject>
#include <functional>

class QWidget;

namespace ui::web {

class PageInputFilter : public QObject {
  Q_OBJECT
public:
  using KeyHandler = std::function<void(int qtKey, bool down)>;
  using WheelHandler = std::function<void(int delta)>;

  // `keys` may be empty (pop-ups forward no keys).
  PageInputFilter(QWidget* view, KeyHandler keys, WheelHandler wheel);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void watch(QObject* object);

  QWidget* view_;
  KeyHandler keys_;
  WheelHandler wheel_;
};

}  // namespace ui::web
