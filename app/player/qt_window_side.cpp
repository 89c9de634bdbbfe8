/*
 * Qt main window side: post and send hand messages to the platform functions on the handle given
 * at construction, the wait cursor uses the application's override cursor, and a song start sets
 * the window title; the other notices do nothing.
 */
#include "app/player/qt_window_side.h"

#include <QApplication>

#include "app/startup/single_instance.h"
#include "ui/dialogs/login_dialogs.h"
#include "store/play_item.h"
#include "vexil/log.h"

QtWindowSide::QtWindowSide(QWidget* window, platform::WindowHandle hwnd)
    : DialogWindowSide(window), window_(window), hwnd_(hwnd) {}

QtWindowSide::~QtWindowSide() = default;

void QtWindowSide::post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  platform::postMessage(hwnd_, msg, wParam, lParam);
}

void QtWindowSide::send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  platform::sendMessage(hwnd_, msg, wParam, lParam);
}

void QtWindowSide::callScript(const std::string& code, const std::string&) {
  vexil::log("QtWindowSide::callScript fnGoMenu(%s) without a web view", code.c_str());
}

void QtWindowSide::setWaitCursor(bool on) {
  // Qt stacks override cursors, so only a real change pushes or restores one and the two stay
  // balanced.
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void QtWindowSide::setLikeHint(const std::string&) {}
void QtWindowSide::showStoppedState() {}
// `item` must not be null; its title follows the window's fixed title.
void QtWindowSide::showSongStarted(PlayItem* item) {
  window_->setWindowTitle(QString::fromUtf8(kMainWindowTitle) + " - " + QString::fromStdString(item->title_));
}
void QtWindowSide::showSongNotification(PlayItem*) {}
void QtWindowSide::notifyDeskBand(bool) {}
void QtWindowSide::stopVideo() {}
