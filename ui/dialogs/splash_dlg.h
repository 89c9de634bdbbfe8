#pragma once
// The start-up splash: our mark and a small running bar while the player gets ready. It hides when
// the player is ready or at the member's first click or key anywhere in the player.
#include <QElapsedTimer>
#include <QWidget>

class CSplashDlg : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSize = 240;
  static constexpr int kFrameMs = 200;
  static constexpr int kFrames = 5;
  // The one splash of the process; shown centred on the screen, top-most.
  static CSplashDlg* showSplash();
  static void hideSplash();
  static CSplashDlg* current();
  int frame() const { return frame_; }

protected:
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  CSplashDlg();
  ~CSplashDlg() override;
  int frame_ = 0;
  int timer_ = 0;
};
