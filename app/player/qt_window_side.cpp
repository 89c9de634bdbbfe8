#include "app/player/qt_window_side.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/startup/single_instance.h"
#include "store/play_item.h"
#include "vexil/log.h"

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// A message box with the player's title and the given buttons; the index of the button chosen.
int ask(QWidget* parent, const std::string& text, std::initializer_list<std::string> buttons) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMainWindowTitle), q(text), QMessageBox::NoButton, parent);
  std::vector<QAbstractButton*> added;
  for (const auto& caption : buttons) added.push_back(box.addButton(q(caption), QMessageBox::AcceptRole));
  box.exec();
  for (std::size_t i = 0; i < added.size(); ++i)
    if (box.clickedButton() == added[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

void QtWindowSide::showMessage(const std::string& text) { ask(window_, text, {"확인"}); }

bool QtWindowSide::showMessageWithRetry(const std::string& text, const std::string& retryButton) {
  return ask(window_, text, {retryButton, "확인"}) == 0;
}

bool QtWindowSide::confirm(const std::string& text, const std::string& okButton, const std::string& cancelButton) {
  return ask(window_, text, {okButton, cancelButton}) == 0;
}

void QtWindowSide::post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  platform::postMessage(hwnd_, msg, wParam, lParam);
}

void QtWindowSide::send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  platform::sendMessage(hwnd_, msg, wParam, lParam);
}

void QtWindowSide::callScript(const std::string& code, const std::string& data) {
  vexil::log("QtWindowSide::callScript fnGoMenu(%s) without a web view", code.c_str());
  (void)data;
}

void QtWindowSide::setWaitCursor(bool on) {
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void QtWindowSide::showLoginDialog() { vexil::log("QtWindowSide::showLoginDialog without a sign-in dialog"); }
void QtWindowSide::closeLoginDialog() {}
void QtWindowSide::focusLoginField(LoginField) {}

core::DialogEnd QtWindowSide::showLoginNotice(bool& dontShowToday) {
  dontShowToday = false;
  return core::DialogEnd::Cancel;
}

void QtWindowSide::setLikeHint(const std::string&) {}
void QtWindowSide::showStoppedState() {}
void QtWindowSide::showSongStarted(PlayItem* item) {
  window_->setWindowTitle(QString::fromUtf8(kMainWindowTitle) + " - " + q(item->title_));
}
void QtWindowSide::showSongNotification(PlayItem*) {}
void QtWindowSide::showPreviewNotice() {}
void QtWindowSide::notifyDeskBand(bool) {}
void QtWindowSide::stopVideo() {}
