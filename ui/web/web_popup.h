#pragma once
// The pop-up frame for pages a catalogue page opens as pop-ups: a plain window with the page's
// title, a close button and the pop-up view; it sizes itself to what the page asks for and is
// centred on the player. One exists at a time (ZemyoMusicWebView::popup()).
#include <QWidget>

class QPushButton;

namespace ui::web {

class PopupWebView;
class ZemyoMusicWebView;

class CWebPopup : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 800, kHeight = 600;

  explicit CWebPopup(ZemyoMusicWebView& owner);
  ~CWebPopup() override;

  PopupWebView* view() const { return view_; }
  QString title() const;
  void showCentred();
  // The page's own size: the frame becomes (width + 2) x (height + 42), centred on the player.
  void sizeForPage(int width, int height);
  // The page's title changed: repaint the title band.
  void titleChanged() { update(0, 0, width(), 41); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void centreOnOwner();

  ZemyoMusicWebView& owner_;
  PopupWebView* view_;
  QPushButton* close_;
  QPoint dragFrom_;
  bool dragging_ = false;
};

}  // namespace ui::web
