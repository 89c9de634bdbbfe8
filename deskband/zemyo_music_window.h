#pragma once
// The mini panel's window: a small always-on-top strip at a screen edge the member chooses, with
// the logo, previous, play/pause, next, a volume button with its slider, the now-playing card
// button and the button that brings the player back. It holds no playback logic: what it shows
// comes from the player (the channel when it starts, then posted messages), and every press is a
// request posted to the player's window.
#include <QWidget>
#include <memory>

#include "app/channels/panel_channel.h"
#include "deskband/panel_edge.h"
#include "deskband/panel_layout.h"
#include "platform/messages.h"

namespace platform {
class WindowEndpoint;
}

class CZemyoMusicWindow : public QWidget, public platform::MessageHandler {
  Q_OBJECT
 public:
  // Screen pixels per panel unit.
  static constexpr double kScale = 1.5;

  explicit CZemyoMusicWindow(platform::MessageLoop* loop);
  ~CZemyoMusicWindow() override;

  // Opens the channel and makes the window reachable; false (logged) when the player does not
  // want a panel, has no channel, or another panel already shows.
  bool create();
  platform::WindowHandle handle() const { return hwnd_; }

  // The state shown.
  bool playing() const { return playing_; }
  bool muted() const { return muted_; }
  int volume() const { return volume_; }
  bool volumeMode() const { return volumeMode_; }
  deskband::Edge edge() const { return edge_; }
  void setEdge(deskband::Edge edge);
  const deskband::PanelLayout& layout() const { return layout_; }

  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM wParam,
                                  platform::LPARAM lParam) override;

  // A press and release at a point in panel units (the mouse and posted button messages).
  void press(int x, int y);
  void drag(int x, int y);
  void release();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  bool event(QEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void postToPlayer(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
  void placeAtEdge();
  void setVolumeFromPoint(int x, int y, bool released);
  void stateChanged();
  QPointF toUnits(const QPointF& p) const { return p / kScale; }
  QString toolTipAt(int x, int y) const;

  platform::MessageLoop* loop_;
  platform::WindowHandle hwnd_ = 0;
  std::unique_ptr<platform::WindowEndpoint> endpoint_;
  PanelChannel channel_;
  deskband::Edge edge_;
  deskband::PanelLayout layout_;
  // Local copies of the player's state (written on this window's thread only).
  bool playing_ = false;
  bool muted_ = false;
  int volume_ = 100;
  deskband::Part hover_ = deskband::Part::None;
  bool volumeMode_ = false;
  bool dragging_ = false;
};
