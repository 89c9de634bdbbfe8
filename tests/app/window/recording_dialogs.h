#pragma once
// Dialogs for the window tests that record what they were asked and answer at once (a modal
// dialog would wait for a member who is not there).
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/player/player_dialogs.h"

namespace windowtest {

class RecordingDialogs : public player::PlayerDialogs {
 public:
  std::vector<std::string> messages;
  QStringList notices;
  void showMessage(QWidget*, const std::string& text) override { messages.push_back(text); }
  bool showMessageWithButton(QWidget*, const std::string& text, const std::string&) override {
    messages.push_back(text);
    return false;
  }
  bool confirm(QWidget*, const std::string& text, const std::string&, const std::string&) override {
    messages.push_back(text);
    return true;
  }
  void showLoginDialog(QWidget*, const SignIn&) override { messages.push_back("<login>"); }
  void closeLoginDialog() override {}
  void focusLoginField(core::WindowSide::LoginField) override {}
  core::DialogEnd showLoginNotice(QWidget*, bool&) override { return core::DialogEnd::Cancel; }
  void showNotice(QWidget*, const QString& title, const QString& text) override {
    notices << title + "|" + text;
  }
  void showPreviewNotice(QWidget*) override {}
  void showFlowNotice(QWidget*, int kind) override {
    messages.push_back("<notice " + std::to_string(kind) + ">");
  }
};

}  // namespace windowtest
