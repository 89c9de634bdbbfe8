/*
 * Builds the sign-in dialog and the sign-in notice. Each clickable control of the sign-in dialog
 * is stored in buttons_ under its command number, so clicks reach onCommand and button() can look
 * them up. onCommand logs the command and turns it into a signal: signInRequested carries the
 * typed entry, and scriptCall carries a code pair for the page. The dialog itself never signs in
 * or closes on these commands. The notice dialog remembers whether its last command was the close
 * command.
 */
#include "ui/dialogs/login_dialogs.h"

#include <QLabel>
#include <QLineEdit>

#include "ui/dialogs/look.h"
#include "ui/widgets/skin_edit.h"

CLoginDlg::CLoginDlg(QWidget* parent) : CDialogFrame("CLoginDlg", QStringLiteral("로그인"), QSize(360, 243), parent) {
  id_ = new ui::SkinEdit(this);
  id_->setPlaceholderText(QStringLiteral("아이디"));
  id_->setGeometry(20, 56, 220, 30);
  // Both fields accept at most 100 characters.
  id_->setMaxLength(100);
  password_ = new ui::SkinEdit(this);
  password_->setPlaceholderText(QStringLiteral("비밀번호"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setGeometry(20, 92, 220, 30);
  password_->setMaxLength(100);
  auto* signIn = look::okButton(QStringLiteral("로그인"), this);
  signIn->setGeometry(248, 56, 92, 66);
  keep_ = look::check(QStringLiteral("로그인상태유지"), this);
  keep_->setGeometry(20, 130, 140, 20);
  auto* find = look::linkButton(QStringLiteral("아이디/비밀번호찾기"), this);
  find->setGeometry(170, 130, 110, 20);
  auto* join = look::linkButton(QStringLiteral("회원가입"), this);
  join->setGeometry(288, 130, 60, 20);
  auto* facebook = look::cancelButton(QStringLiteral("페이스북 로그인"), this);
  auto* twitter = look::cancelButton(QStringLiteral("트위터 로그인"), this);
  auto* kakao = look::cancelButton(QStringLiteral("카카오톡 로그인"), this);
  facebook->setGeometry(20, 170, 102, 36);
  twitter->setGeometry(129, 170, 102, 36);
  kakao->setGeometry(238, 170, 102, 36);
  // kId and kPassword have no entry here, so button() returns null for them.
  buttons_ = {{kSignIn, signIn}, {kKeep, keep_}, {kFindAccount, find}, {kJoin, join},
              {kFacebook, facebook}, {kTwitter, twitter}, {kKakao, kakao}};
  for (auto [command, b] : buttons_)
    connect(b, &QAbstractButton::clicked, this, [this, command = command] { onCommand(command); });
  // Enter in either field acts as the sign-in button.
  connect(password_, &QLineEdit::returnPressed, this, [this] { onCommand(kSignIn); });
  connect(id_, &QLineEdit::returnPressed, this, [this] { onCommand(kSignIn); });
  id_->setFocus();
}

QAbstractButton* CLoginDlg::button(int command) const {
  auto it = buttons_.find(command);
  // Null for any command without a control.
  return it == buttons_.end() ? nullptr : it->second;
}

void CLoginDlg::focusField(Field field) { (field == Field::Id ? id_ : password_)->setFocus(); }

void CLoginDlg::onCommand(int command) {
  switch (command) {
    case kSignIn:
      record("OnCommand", std::to_string(command) + ":0");
      // The dialog is not closed here; it stays open until the window ends it.
      emit signInRequested(id_->text(), password_->text(), keep_->isChecked());
      return;
    // The tick is only logged; its state is read from keep_ when sign-in is requested.
    case kKeep: record("OnCommand", std::to_string(command) + ":0"); return;
    case kFindAccount: record("OnCommand", std::to_string(command) + ":0"); emit scriptCall("218", "7"); return;
    case kJoin: record("OnCommand", std::to_string(command) + ":0"); emit scriptCall("218", "4"); return;
    case kFacebook: record("OnCommand", std::to_string(command) + ":0"); emit scriptCall("206", "F"); return;
    case kTwitter: record("OnCommand", std::to_string(command) + ":0"); emit scriptCall("206", "T"); return;
    case kKakao: record("OnCommand", std::to_string(command) + ":0"); emit scriptCall("206", "O"); return;
    // OK, cancel and close fall through to the frame's handling.
    default: CDialogFrame::onCommand(command);
  }
}

CLoginNotiDlg::CLoginNotiDlg(QWidget* parent)
    : CDialogFrame("CLoginNotiDlg", QStringLiteral("안내"), QSize(320, 196), parent) {
  auto* label = look::label(text(), this);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(20, 52, width() - 40, 56);
  check_ = look::check(QStringLiteral("오늘 하루 다시보지 않기"), this);
  check_->setGeometry(20, height() - 56 - 30, width() - 40, 20);
  setButtons(QStringLiteral("확인"), QStringLiteral("취소"));
}

void CLoginNotiDlg::onCommand(int command) {
  // Set on every command, so only the command that actually ended the dialog decides the value.
  closedByClose_ = command == kCloseCommand;
  CDialogFrame::onCommand(command);
}
