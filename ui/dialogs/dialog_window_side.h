#pragma once
// The dialog half of the main window's WindowSide: every message, confirmation and notice the
// member and catalogue flows ask for, shown in the player's own dialogs with their exact texts and
// buttons. The main window derives from it and adds the rest (messages, script calls, controls).
#include <QPointer>
#include <functional>

#include "app/core/window_side.h"

class QWidget;
class CLoginDlg;

class DialogWindowSide : public core::WindowSide {
public:
  // `parent`: the window the dialogs centre on.
  explicit DialogWindowSide(QWidget* parent = nullptr) : parent_(parent) {}
  void setDialogParent(QWidget* parent) { parent_ = parent; }

  // The typed sign-in: what the sign-in dialog's "로그인" does (the core's loginTyped).
  using SignIn = std::function<void(const std::string& id, const std::string& password, bool keepSignedIn)>;
  void setSignIn(SignIn signIn) { signIn_ = std::move(signIn); }

  void showMessage(const std::string& text) override;
  bool showMessageWithRetry(const std::string& text, const std::string& retryButton) override;
  bool confirm(const std::string& text, const std::string& okButton, const std::string& cancelButton) override;
  void showLoginDialog() override;
  void closeLoginDialog() override;
  void focusLoginField(LoginField field) override;
  core::DialogEnd showLoginNotice(bool& dontShowToday) override;
  // The preview notice, unless the member ticked "not again today" today; its OK opens the pass page.
  void showPreviewNotice() override;

  // The notices the flows post as UM_NOTICE kinds that are dialogs (3 adult-only song, 4 adult
  // verification, 8 usage alert; 1 is the sign-in notice of the core). For 8: true when playing
  // may go on.
  bool showAdultBlocked();
  bool showAdultVerification();  // true when the member chose to verify (the page was asked)
  bool showUsageAlert(int count, int price, int points);

  CLoginDlg* loginDialog() const { return login_; }

  static constexpr const char* kAdultBlocked = "청소년 이용제한 음원으로 재생이 불가합니다.";

private:
  QPointer<QWidget> parent_;
  QPointer<CLoginDlg> login_;
  SignIn signIn_;
};
