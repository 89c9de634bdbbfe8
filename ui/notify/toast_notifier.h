#pragma once
// A small top-most pop-up that grows (or fades) in at a corner of the screen, stays for a while
// (longer while the pointer rests on it) and shrinks away; it carries one content widget (the
// now-playing card) and deletes itself when it closes.
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>

struct PlayItem;

class ToastNotifier : public QWidget {
  Q_OBJECT
public:
  enum Animation { None = 0, GrowBoth = 1, GrowHeight = 2, Fade = 3, SystemChoice = 999 };
  static constexpr int kPointerWatchMs = 100;

  // `item` is the item announced (compared by the desk band's request); may be null.
  explicit ToastNotifier(const PlayItem* item);
  ~ToastNotifier() override;

  void setAnimation(int mode);
  // 2..200 ms; smaller values become 2, larger ones are ignored.
  void setStepInterval(int ms);
  void setAlpha(int alpha);              // 0..255 while the pointer is not over the toast
  void setDisplayTime(int ms);           // 0 or less: until closed
  // Where a band's button lives on screen, for the beside-band placement.
  static void setBandOrigin(const QPoint& screenPoint) { bandOrigin_ = screenPoint; }

  // Creates the pop-up around `content` (which it takes over) and shows it without taking the
  // focus. x = y = -1: no position given.
  void show(QWidget* parent, QWidget* content, int x, int y, bool besideBand);

  // The item of the newest toast while one is open.
  static const PlayItem* announcedItem() { return announced_; }

  // For tests: the state of the animation.
  bool fullyShown() const { return fullyShown_; }
  bool hiding() const { return !showing_; }
  QRect finalGeometry() const { return final_; }
  int mode() const { return mode_; }

signals:
  void closed();

protected:
  void timerEvent(QTimerEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void startAnimation(bool showing);
  void stepAnimation();
  void becomeFullyShown();
  void applySize();
  void startHiding();
  bool pointerInside() const;

  const PlayItem* item_;
  QPointer<QWidget> content_;
  int mode_ = SystemChoice;
  int stepMs_ = 30;
  int alpha_ = 255;
  int displayMs_ = 3000;
  QRect final_;  // the full size at its place
  bool anchorRight_ = false, anchorBottom_ = false;
  int width_ = 0, height_ = 0, stepW_ = 10, stepH_ = 10, fade_ = 100;
  bool showing_ = true;
  bool fullyShown_ = false;
  bool pointerOver_ = false;
  QBasicTimer displayTimer_, stepTimer_, pointerTimer_;
  QElapsedTimer sinceTick_;
  static const PlayItem* announced_;
  static QPoint bandOrigin_;
};
