/*
 * Builds the message box, the confirmation and three notices. Each one puts a centred, wrapped
 * label on a CDialogFrame and uses the frame's buttons. CMessageDlg can gain a second button: its
 * onCommand turns the cancel command into kSecondButton, and its exec passes that value through.
 * The payment notice stores its "not again today" tick in the global settings as a day of the
 * month, and showsToday compares that number with today's. withThousands formats the usage alert's
 * amounts.
 */
#include "ui/dialogs/message_dialogs.h"

#include <QDate>
#include <QLabel>

#include "settings/global.h"
#include "ui/dialogs/look.h"

namespace {

QLabel* messageLabel(const QString& text, const QRect& area, QWidget* parent) {
  auto* label = look::label(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setGeometry(area);
  return label;
}

}  // namespace

QString withThousands(long long n) {
  // Works on the magnitude and puts the sign back at the end. For 1234567, commas go in at index 4
  // and then index 1, giving "1,234,567"; -1234 gives "-1,234".
  QString digits = QString::number(n < 0 ? -n : n);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
  return n < 0 ? "-" + digits : digits;
}

int todayDayOfMonth() { return QDate::currentDate().day(); }

CMessageDlg::CMessageDlg(const QString& message, QWidget* parent, const QString& caption, int width)
    : CDialogFrame("CMessageDlg", QStringLiteral("안내"),
                   QSize(width < 1 ? kDefaultWidth : width, twoLines(message) ? 163 : 148), parent),
      message_(message) {
  messageLabel(message, contentRect(), this);
  setButtons(caption);
}

void CMessageDlg::setSecondButton(const QString& caption) {
  second_ = true;
  // The OK caption is reused so only the second button is added; second_ is set first so onCommand
  // maps the cancel command from now on.
  setButtons(okButton()->text(), caption);
}

void CMessageDlg::onCommand(int command) {
  // With a second button, the cancel command means that button and ends the dialog with 3; without
  // one, the frame handles cancel.
  if (second_ && command == kCancelCommand) {
    record("OnCommand", std::to_string(command) + ":0");
    done(kSecondButton);
    return;
  }
  CDialogFrame::onCommand(command);
}

int CMessageDlg::exec() {
  if (!second_) return CDialogFrame::exec();
  const int r = QDialog::exec();
  // Any result other than 3 or IDOK, such as the close button's, is reported as IDCANCEL.
  return r == kSecondButton ? kSecondButton : r == IDOK ? IDOK : IDCANCEL;
}

int CMessageDlg::show(const QString& message, QWidget* parent, int width) {
  CMessageDlg dlg(message, parent, QStringLiteral("확인"), width);
  return dlg.exec();
}

int CMessageDlg::show(const QString& message, QWidget* parent, const QString& caption) {
  CMessageDlg dlg(message, parent, caption);
  return dlg.exec();
}

CConfirmDlg::CConfirmDlg(const QString& message, QWidget* parent)
    : CDialogFrame("CConfirmDlg", QStringLiteral("안내"),
                   CMessageDlg::twoLines(message) ? QSize(400, 165) : QSize(500, 150), parent),
      message_(message) {
  messageLabel(message, contentRect(), this);
  setButtons(QStringLiteral("확인"), QStringLiteral("취소"));
}

void CConfirmDlg::setCaptions(const QString& ok, const QString& cancel) { setButtons(ok, cancel); }

QStringList CCheckUserDlg::lines() {
  return {QStringLiteral("청소년 유해매체물 이용 시"), QStringLiteral("청소년보호법 및 여성가족부의 정책에 따라"),
          QStringLiteral("연1회 본인인증을 진행해야 합니다."), QStringLiteral("지금 본인인증을 진행하시겠습니까?")};
}

CCheckUserDlg::CCheckUserDlg(QWidget* parent)
    : CDialogFrame("CCheckUserDlg", QStringLiteral("안내"), QSize(298, 206), parent) {
  messageLabel(lines().join(u'\n'), contentRect(), this);
  setButtons(QStringLiteral("본인인증"), QStringLiteral("취소"));
}

CPaymentNotiDlg::CPaymentNotiDlg(const QString& message, QWidget* parent, const QString& ok, const QString& cancel)
    : CDialogFrame("CPaymentNotiDlg", QStringLiteral("안내"), QSize(298, 196), parent) {
  // The label is shortened by 26 px so the check fits beneath it.
  messageLabel(message, contentRect().adjusted(0, 0, 0, -26), this);
  check_ = look::check(QStringLiteral("오늘 하루 다시보지 않기"), this);
  check_->setGeometry(20, height() - 56 - 30, width() - 40, 20);
  // A click is only logged; the tick is stored when the dialog ends.
  connect(check_, &QAbstractButton::clicked, this, [this] { record("OnCommand", std::to_string(kCheckCommand) + ":0"); });
  setButtons(ok, cancel);
}

void CPaymentNotiDlg::onCommand(int command) {
  // The day is stored and saved only when the box is ticked and the dialog ends by OK, cancel or
  // close.
  if (check_->isChecked() && (command == kOkCommand || command == kCancelCommand || command == kCloseCommand)) {
    Global& g = Global::instance();
    g.notShowTodayToPayment_ = todayDayOfMonth();
    g.save();
  }
  CDialogFrame::onCommand(command);
}

// True unless the stored number equals today's day (1..31).
bool CPaymentNotiDlg::showsToday() { return Global::instance().notShowTodayToPayment_ != todayDayOfMonth(); }

QString CUsageAlertDlg::amountLine(int count, int price, int points) {
  // Widened before multiplying so a large count times the price cannot overflow int. For example,
  // 1000 songs at 700 gives "700,000원"; with points only, the amount is in points; with both, the
  // line shows both.
  const long long c = count;
  if (points <= 0) return QStringLiteral("* 이용 금액: %1원").arg(withThousands(c * price));
  if (price > 0)
    return QStringLiteral("* 이용 금액: %1원 + %2P").arg(withThousands(c * price), withThousands(c * points));
  return QStringLiteral("* 이용 금액: %1P").arg(withThousands(c * points));
}

QStringList CUsageAlertDlg::lines(int count, int price, int points) {
  return {QStringLiteral("고객님은 음악 사용량이 많습니다."),
          QStringLiteral("* 사용 횟수: %1곡").arg(count),
          amountLine(count, price, points),
          QStringLiteral("매월 정액으로 무제한 음악감상이 가능한"),
          QStringLiteral("상품을 이용하시기 바랍니다."),
          QStringLiteral("계속 음악을 들으시겠습니까?")};
}

CUsageAlertDlg::CUsageAlertDlg(int count, int price, int points, QWidget* parent)
    : CDialogFrame("CUsageAlertDlg", QStringLiteral("현재 사용량 안내"), QSize(300, count == 499 ? 260 : 220), parent) {
  const QStringList l = lines(count, price, points);
  // The heading, count and amount go in the top label; the last three lines fill the rest, down to
  // 60 px above the bottom.
  messageLabel(l.mid(0, 3).join(u'\n'), QRect(20, 52, width() - 40, 60), this);
  messageLabel(l.mid(3).join(u'\n'), QRect(20, 112, width() - 40, height() - 112 - 60), this);
  setButtons(QStringLiteral("음악 듣기"), QStringLiteral("재생 정지"));
}
