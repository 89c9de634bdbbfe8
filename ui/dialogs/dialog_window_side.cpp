/*
 * Implements the dialog half of the window side. Each call builds the matching dialog on the
 * stack, runs it modally and turns its result into the bool or DialogEnd the core expects. The
 * sign-in dialog is the one that stays reachable while it is open. login_ points at it during
 * exec, so closeLoginDialog and focusLoginField can act on it, and a second showLoginDialog only
 * raises it. Some outcomes also call scripts with fixed codes.
 */
#include "ui/dialogs/dialog_window_side.h"

#include <QWidget>

#include "ui/dialogs/login_dialogs.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/widgets/skin_check.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void DialogWindowSide::showMessage(const std::string& text) {
  CMessageDlg dlg(q(text), parent_);
  dlg.exec();
}

bool DialogWindowSide::showMessageWithRetry(const std::string& text, const std::string& retryButton) {
  CMessageDlg dlg(q(text), parent_);
  dlg.setSecondButton(q(retryButton));
  return dlg.exec() == CMessageDlg::kSecondButton;
}

bool DialogWindowSide::confirm(const std::string& text, const std::string& okButton, const std::string& cancelButton) {
  CConfirmDlg dlg(q(text), parent_);
  dlg.setCaptions(q(okButton), q(cancelButton));
  return dlg.exec() == CDialogFrame::IDOK;
}

void DialogWindowSide::showLoginDialog() {
  if (login_) {  // already open: bring it forward instead of a second one
    login_->raise();
    login_->activateWindow();
    return;
  }
  CLoginDlg dlg(parent_);
  // login_ is a QPointer, so it also reads null if the dialog is destroyed. It is cleared after
  // exec because dlg leaves scope.
  login_ = &dlg;
  // These lambdas are connected with dlg as their context, so they end with the dialog. With no
  // SignIn set, the request does nothing.
  QObject::connect(&dlg, &CLoginDlg::signInRequested, &dlg, [this](const QString& id, const QString& pw, bool keep) {
    if (signIn_) signIn_(id.toStdString(), pw.toStdString(), keep);
  });
  QObject::connect(&dlg, &CLoginDlg::scriptCall, &dlg, [this](const QString& code, const QString& arg) {
    callScript(code.toStdString(), arg.toStdString());
  });
  dlg.exec();
  login_ = nullptr;
}

void DialogWindowSide::closeLoginDialog() {
  // Ends the running exec in showLoginDialog with IDOK. It does nothing when no sign-in dialog is
  // open.
  if (login_) login_->done(CDialogFrame::IDOK);
}

void DialogWindowSide::focusLoginField(LoginField field) {
  if (login_) login_->focusField(field == LoginField::Id ? CLoginDlg::Field::Id : CLoginDlg::Field::Password);
}

core::DialogEnd DialogWindowSide::showLoginNotice(bool& dontShowToday) {
  CLoginNotiDlg dlg(parent_);
  // The flag is in and out: it seeds the check box and receives its final state however the dialog
  // ended.
  dlg.dontShowToday()->setChecked(dontShowToday);
  const int r = dlg.exec();
  dontShowToday = dlg.dontShowToday()->isChecked();
  if (r == CDialogFrame::IDOK) return core::DialogEnd::Ok;
  // A non-OK end is split by whether the close button caused it.
  return dlg.closedByCloseButton() ? core::DialogEnd::Close : core::DialogEnd::Cancel;
}

void DialogWindowSide::showPreviewNotice() {
  // Returns before any dialog is built when showsToday is false.
  if (!CPaymentNotiDlg::showsToday()) return;
  CPaymentNotiDlg dlg(CPaymentNotiDlg::previewText(), parent_, QStringLiteral("이용권 구매"), QStringLiteral("취소"));
  if (dlg.exec() == CDialogFrame::IDOK) callScript("218", "3");
}

bool DialogWindowSide::showAdultBlocked() {
  showMessage(kAdultBlocked);
  // Always returns true once the message has been closed.
  return true;
}

bool DialogWindowSide::showAdultVerification() {
  CCheckUserDlg dlg(parent_);
  if (dlg.exec() != CDialogFrame::IDOK) return false;
  callScript("208", "");
  return true;
}

bool DialogWindowSide::showUsageAlert(int count, int price, int points) {
  CUsageAlertDlg dlg(count, price, points, parent_);
  return dlg.exec() == CDialogFrame::IDOK;
}
