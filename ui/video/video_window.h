#pragma once
// The video windows: the control bar under the picture, the view (title bar, picture, control
// bar and the detach / full-screen / close buttons), and the detached window that takes the view.
// They show and ask; the owner (the player's video side) acts on their signals and feeds them the
// player's position, progress and state. Everything runs on the window's thread.
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "ui/video/video_view.h"

namespace ui {
class SkinButton;
class SkinSlider;
}  // namespace ui

namespace ui::video {

// The control bar: seek bar with the downloaded share, elapsed and total time, previous,
// play/pause, next, repeat, shuffle, mute and volume.
class ZemyoMusicVideoController : public QWidget {
  Q_OBJECT
public:
  enum Control { Progress = 10013, Mute = 10014, Volume = 10015, Repeat = 10016, Shuffle = 10017,
                 Previous = 10018, PlayPause = 10019, Next = 10020 };
  explicit ZemyoMusicVideoController(QWidget* parent = nullptr);

  // Position and length in milliseconds; "00:00" when the length is 0.
  void setTimes(int positionMs, int durationMs);
  void setDownloaded(int percent);
  void setPlaying(bool playing);
  bool playingShown() const { return playing_; }
  void setMuted(bool muted);
  void setVolume(int percent);
  // 0 in order, 1 repeat all, 2 repeat one.
  void setRepeatMode(int mode);
  void setShuffle(bool on);
  QString elapsedText() const { return elapsed_->text(); }
  QString totalText() const { return total_->text(); }
  ui::SkinButton* button(Control id) const;
  ui::SkinSlider* progress() const { return progress_; }

signals:
  void seekRequested(double percent);
  void volumeChanged(int percent);
  void command(int id);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  ui::SkinSlider* progress_;
  ui::SkinSlider* volume_;
  QLabel* elapsed_;
  QLabel* total_;
  ui::SkinButton *mute_, *repeat_, *shuffle_, *previous_, *play_, *next_;
  bool playing_ = false;
};

// The picture area with its title bar and control bar, and the buttons to detach, go full
// screen and close.
class ZemyoMusicVideoView : public QWidget {
  Q_OBJECT
public:
  enum Button { Detach = 10002, FullScreen = 10003, Close = 10004 };
  explicit ZemyoMusicVideoView(QWidget* parent = nullptr);

  VideoView* picture() const { return picture_; }
  ZemyoMusicVideoController* controller() const { return controller_; }
  // "곡명: title", "아티스트명: artist" (" - 아티스트 정보가 없습니다." without one).
  void setTitle(const QString& title, const QString& artist);
  QString titleText() const;
  void setStatus(const QString& text);
  // Inside the detached window the detach button attaches back.
  void setPopupMode(bool on);
  bool popupMode() const { return popupMode_; }
  bool fullScreen() const { return fullScreen_; }
  // Full screen on the screen the view is on; the view returns to its parent when it leaves.
  // In full screen the picture fills the screen and the control bar lies over its foot: it shows
  // while the mouse moves and hides with the pointer once the mouse has rested `overlayIdleMs`
  // (one single-shot timer restarted by the moves, nothing that ticks).
  void toggleFullScreen();
  void setOverlayIdleMs(int ms) { overlayIdle_.setInterval(ms); }
  bool overlayShown() const { return controller_->isVisible(); }
  ui::SkinButton* button(Button id) const;

signals:
  void detachClicked();
  void closeClicked();
  void fullScreenChanged(bool on);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void layoutChildren();
  void showOverlay();
  void hideOverlay();

  QLabel* title_;
  QLabel* artist_;
  QLabel* status_;
  VideoView* picture_;
  ZemyoMusicVideoController* controller_;
  ui::SkinButton *detach_, *fullScreenButton_, *close_;
  bool popupMode_ = false;
  bool fullScreen_ = false;
  QWidget* parentBeforeFullScreen_ = nullptr;
  QRect geometryBeforeFullScreen_;
  QTimer overlayIdle_;
};

// The view and the panel beside it as the window that has them now holds them (the main
// window's video area or the detached window): taking them reparents the same widgets.
class HeldView {
public:
  void take(QWidget* owner, ZemyoMusicVideoView* view, bool popupMode);
  void setSide(QWidget* owner, QWidget* panel, int width);
  void release() { *this = HeldView(); }
  ZemyoMusicVideoView* view() const { return view_; }
  QWidget* side() const { return side_; }
  // The view at the left of `area` (unless it is full screen) and the panel at its right.
  void place(const QRect& area) const;

private:
  ZemyoMusicVideoView* view_ = nullptr;
  QWidget* side_ = nullptr;
  int sideWidth_ = 0;
};

// The video area of the main window: holds the view (with the video list beside it) while the
// video is docked there; the same view moves into VideoPopupWnd when detached, so playback goes
// on with the same picture. No layout: the view leaves for full screen and comes back, and is
// placed by hand each time (relayout).
class ZemyoMusicVideoWnd : public QWidget {
  Q_OBJECT
public:
  explicit ZemyoMusicVideoWnd(QWidget* parent = nullptr);
  void takeView(ZemyoMusicVideoView* view);
  // The view (and side panel) left for the detached window: they are no longer this area's.
  void releaseView();
  // A panel beside the picture (the video list), `width` pixels wide at the right.
  void setSidePanel(QWidget* panel, int width);
  ZemyoMusicVideoView* view() const { return held_.view(); }
  QWidget* sidePanel() const { return held_.side(); }
  // Places the view and the panel again (after full screen gave the view back).
  void relayout();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  HeldView held_;
};

// The detached window "제묘뮤직": takes the view as its content; minimise, attach back, full
// screen and close in its own title band.
class VideoPopupWnd : public QWidget {
  Q_OBJECT
public:
  enum Button { Minimise = 10001, Attach = 10002, FullScreen = 10003, Close = 10004 };
  explicit VideoPopupWnd(QWidget* parent = nullptr);
  void takeView(ZemyoMusicVideoView* view);
  void releaseView();
  // A panel beside the picture (the video list), `width` pixels wide at the right.
  void setSidePanel(QWidget* panel, int width);
  ZemyoMusicVideoView* view() const { return held_.view(); }
  QWidget* sidePanel() const { return held_.side(); }
  // Places the view and the panel again (after full screen gave the view back).
  void relayout() { resizeEvent(nullptr); }
  // The attach-back button shows only where there is an area to go back to.
  void setAttachable(bool on);
  ui::SkinButton* button(Button id) const;
  void setCaption(const QString& text);
  QString caption() const { return caption_->text(); }

signals:
  void attachClicked();
  void closeClicked();

 public:
  // The window has no frame of the window system's: its outer `kResizeEdge` pixels resize it
  // (corners both ways, not while maximised) and its caption band moves it; a double click on the
  // band maximises it on its monitor or brings it back.
  static constexpr int kResizeEdge = 5;
  static constexpr int kCaptionBand = 32;
  Qt::Edges edgesAt(QPoint at) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* caption_;
  ui::SkinButton *minimise_, *attach_, *fullScreen_, *close_;
  HeldView held_;
  // A move or resize this window does itself, where the window system does not offer its own.
  QPoint dragFrom_;
  Qt::Edges resizing_;
  QPoint pressedAt_;  // global
  QRect geometryAtPress_;
};

// "%02d:%02d" of whole seconds.
QString clockText(int seconds);

}  // namespace ui::video
