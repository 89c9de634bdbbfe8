#pragma once
// The tool's main window: every window-side effect of the engine is printed as one line on stdout;
// dialogs take their first answer (a retry button is not pressed, confirmations are accepted).
// Commands derive from it and add the messages they care about.
#include <cstdint>
#include <string>

#include "app/core/window_side.h"
#include "platform/messages.h"

namespace tool {

// printf of one line under a lock (engine threads print too), flushed at once.
void printLine(const char* fmt, const std::string& a = {}, const std::string& b = {});
// Line breaks of a message shown as "\n".
std::string oneLine(std::string text);
// A JSON text with the values of token, password and key fields replaced by "***".
std::string withoutSecrets(std::string json);

class PrintingWindow : public core::WindowSide, public platform::MessageHandler {
public:
  platform::WindowHandle hwnd = 0;

  void showMessage(const std::string& text) override;
  bool showMessageWithRetry(const std::string& text, const std::string& button) override;
  bool confirm(const std::string& text, const std::string& ok, const std::string& cancel) override;
  void post(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override;
  void send(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override;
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
  void stopVideo() override {}

private:
  static std::string describe(std::uint32_t msg, std::uintptr_t w, std::intptr_t l);
};

}  // namespace tool
