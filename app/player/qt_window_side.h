#pragma once
// The main window's side of the member and catalogue flows on Qt: the player's message and
// confirmation dialogs with their exact texts and captions, messages posted to the window's handle,
// the wait cursor. Controls the window does not have yet only log what they were asked to show.
#include <QWidget>

#include "app/core/window_side.h"
#include "platform/messages.h"

class QtWindowSide : public core::WindowSide {
public:
  QtWindowSide(QWidget* window, platform::WindowHandle hwnd) : window_(window), hwnd_(hwnd) {}

  void showMessage(const std::string& text) override;
  bool showMessageWithRetry(const std::string& text, const std::string& retryButton) override;
  bool confirm(const std::string& text, const std::string& okButton, const std::string& cancelButton) override;
  void post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void callScript(const std::string& code, const std::string& data) override;
  void setWaitCursor(bool on) override;
  void showLoginDialog() override;
  void closeLoginDialog() override;
  void focusLoginField(LoginField field) override;
  core::DialogEnd showLoginNotice(bool& dontShowToday) override;
  void setLikeHint(const std::string& text) override;
  void showStoppedState() override;
  void showSongStarted(PlayItem* item) override;
  void showSongNotification(PlayItem* item) override;
  void showPreviewNotice() override;
  void notifyDeskBand(bool playing) override;
  void stopVideo() override;

private:
  QWidget* window_;
  platform::WindowHandle hwnd_;
  bool waitCursor_ = false;
};
