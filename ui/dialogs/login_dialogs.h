#pragma once
// The sign-in dialog and the sign-in notice. The dialog only collects the entry: the main window
// signs in (and closes it with OK on success) and answers the page links with script calls.
#include <map>

#include "ui/dialogs/dialog_frame.h"

class QLineEdit;
namespace ui {
class SkinCheck;
}

class CLoginDlg : public CDialogFrame {
  Q_OBJECT
public:
  enum Command {
    kId = 10003,
    kPassword = 10004,
    kSignIn = 10005,
    kKeep = 10006,
    kFindAccount = 10008,
    kJoin = 10009,
    kFacebook = 10010,
    kTwitter = 10012,
    kKakao = 10014,
  };
  enum class Field { Id, Password };
  explicit CLoginDlg(QWidget* parent);

  QLineEdit* idEdit() const { return id_; }
  QLineEdit* passwordEdit() const { return password_; }
  ui::SkinCheck* keepSignedIn() const { return keep_; }
  QAbstractButton* button(int command) const;
  void focusField(Field field);

signals:
  // "로그인": the entry as typed (the window trims and checks it).
  void signInRequested(const QString& id, const QString& password, bool keepSignedIn);
  // A link for the web page's script: ("218", "7") find account, ("218", "4") join,
  // ("206", "F" / "T" / "O") social sign-in.
  void scriptCall(const QString& code, const QString& argument);

protected:
  void onCommand(int command) override;

private:
  QLineEdit *id_, *password_;
  ui::SkinCheck* keep_;
  std::map<int, QAbstractButton*> buttons_;
};

class CLoginNotiDlg : public CDialogFrame {
  Q_OBJECT
public:
  static constexpr int kCheckCommand = 10002;
  explicit CLoginNotiDlg(QWidget* parent);
  ui::SkinCheck* dontShowToday() const { return check_; }
  static QString text() {
    return QStringLiteral("로그인하시면 전곡 듣기와 내 재생목록을\n이용하실 수 있습니다. 지금 로그인하시겠습니까?");
  }
  bool closedByCloseButton() const { return closedByClose_; }

protected:
  void onCommand(int command) override;

private:
  ui::SkinCheck* check_;
  bool closedByClose_ = false;
};
