#pragma once
// Everything the member and catalogue flows need from the main window, in one small interface:
// the message and confirmation dialogs (with the exact texts and button captions), posted and
// sent window messages, calls into the web page's script, the wait cursor, the sign-in dialogs
// and the few controls the play procedure touches. The Qt window implements it; tests record it.
#include <cstdint>
#include <string>

struct PlayItem;

namespace core {

enum class DialogEnd { Ok, Cancel, Close };

class WindowSide {
public:
  virtual ~WindowSide() = default;

  // The player's message dialog with one "확인" button.
  virtual void showMessage(const std::string& text) = 0;
  // A message with a second button (e.g. "재요청"); true when the member chose that button.
  virtual bool showMessageWithRetry(const std::string& text, const std::string& retryButton) = 0;
  // A confirmation; true when the member chose `okButton`.
  virtual bool confirm(const std::string& text, const std::string& okButton, const std::string& cancelButton) = 0;

  // Posted (queued) and sent (handled before returning) messages to the main window. Post may
  // be called from any thread.
  virtual void post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  virtual void send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;

  // The page's script entry fnGoMenu(code, data).
  virtual void callScript(const std::string& code, const std::string& data) = 0;
  virtual void setWaitCursor(bool on) = 0;

  // Sign-in dialog: shown modally; closed with OK after a sign-in (also from a web-page sign-in
  // while it is open); one of its edits gets the focus after an empty entry.
  enum class LoginField { Id, Password };
  virtual void showLoginDialog() = 0;
  virtual void closeLoginDialog() = 0;
  virtual void focusLoginField(LoginField field) = 0;
  // The sign-in notice, modal; `dontShowToday` is its check box as the member left it.
  virtual DialogEnd showLoginNotice(bool& dontShowToday) = 0;

  // Controls the play procedure touches.
  virtual void setLikeHint(const std::string& text) = 0;
  virtual void showStoppedState() = 0;          // play button, times and progress back to idle
  virtual void showSongStarted(PlayItem* item) = 0;  // music mode, album colour, list selection
  virtual void showSongNotification(PlayItem* item) = 0;
  virtual void showPreviewNotice() = 0;
  virtual void notifyDeskBand(bool playing) = 0;
  virtual void stopVideo() = 0;  // the video player stops and its views hide
};

}  // namespace core
