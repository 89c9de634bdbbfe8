#pragma once
// The main window's side of the member and catalogue flows on Qt: the player's own dialogs (from
// ui/dialogs) for messages, confirmations and the sign-in, messages posted to the window's handle,
// the wait cursor. Controls the window does not have yet only log what they were asked to show.
#include <QWidget>

#include "platform/messages.h"
// The sign-in dialog's class must be complete wherever the dialog side's header is read (its
// accessor converts the QPointer).
#include "ui/dialogs/login_dialogs.h"
#include "ui/dialogs/dialog_window_side.h"

class QtWindowSide : public DialogWindowSide {
public:
  QtWindowSide(QWidget* window, platform::WindowHandle hwnd);
  ~QtWindowSide() override;

  void post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void callScript(const std::string& code, const std::string& data) override;
  void setWaitCursor(bool on) override;
  void setLikeHint(const std::string& text) override;
  void showStoppedState() override;
  void showSongStarted(PlayItem* item) override;
  void showSongNotification(PlayItem* item) override;
  void notifyDeskBand(bool playing) override;
  void stopVideo() override;

private:
  QWidget* window_;
  platform::WindowHandle hwnd_;
  bool waitCursor_ = false;
};
