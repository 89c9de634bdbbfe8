#pragma once
// The player's message box, confirmation and the notices built on the same frame.
#include <QString>

#include "ui/dialogs/dialog_frame.h"

class QLabel;
namespace ui {
class SkinCheck;
}

// A message with one button ("확인" unless given), or with a second one (e.g. "재요청").
class CMessageDlg : public CDialogFrame {
  Q_OBJECT
public:
  static constexpr int kDefaultWidth = 300;
  CMessageDlg(const QString& message, QWidget* parent, const QString& caption = QStringLiteral("확인"),
              int width = kDefaultWidth);
  // A second button beside OK; choosing it ends the dialog with kSecondButton.
  void setSecondButton(const QString& caption);
  static constexpr int kSecondButton = 3;
  QString message() const { return message_; }
  int exec() override;

  // The two shortcuts: a message with a width (below 1 keeps 300), and one with a caption.
  static int show(const QString& message, QWidget* parent, int width);
  static int show(const QString& message, QWidget* parent, const QString& caption);

  // True when the message breaks its line after its first character (the taller layout).
  static bool twoLines(const QString& message) { return message.indexOf(u'\n') >= 1; }

protected:
  void onCommand(int command) override;

private:
  QString message_;
  bool second_ = false;
};

class CConfirmDlg : public CDialogFrame {
  Q_OBJECT
public:
  CConfirmDlg(const QString& message, QWidget* parent);
  void setCaptions(const QString& ok, const QString& cancel);
  QString message() const { return message_; }

private:
  QString message_;
};

// Asks a member to verify their age; IDOK: open the verification page.
class CCheckUserDlg : public CDialogFrame {
  Q_OBJECT
public:
  explicit CCheckUserDlg(QWidget* parent);
  static QStringList lines();
};

// The preview notice with its "not again today" check; the tick is kept in NotShowTodayToPayment.
class CPaymentNotiDlg : public CDialogFrame {
  Q_OBJECT
public:
  static constexpr int kCheckCommand = 10002;
  CPaymentNotiDlg(const QString& message, QWidget* parent, const QString& ok, const QString& cancel);
  ui::SkinCheck* dontShowToday() const { return check_; }
  // Whether the notice may show today (the member did not tick it on this day of the month).
  static bool showsToday();
  static QString previewText() {
    return QStringLiteral("1분 미리듣기 중입니다.\n이용권을 구매하시고 전곡을 감상하세요.");
  }

protected:
  void onCommand(int command) override;

private:
  ui::SkinCheck* check_;
};

// The pay-per-play usage alert: IDOK lets playback go on, IDCANCEL leaves it stopped.
class CUsageAlertDlg : public CDialogFrame {
  Q_OBJECT
public:
  CUsageAlertDlg(int count, int price, int points, QWidget* parent);
  static QString amountLine(int count, int price, int points);
  static QStringList lines(int count, int price, int points);
};

// A number with a "," every three digits.
QString withThousands(long long n);
// Today's day of the month (1..31), as the "not again today" settings keep it.
int todayDayOfMonth();
