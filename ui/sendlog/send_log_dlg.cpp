/*
 * Connects a send-log dialog frame to its SendLogView. The frame's OK, cancel and cross buttons
 * are mapped onto the dialog's own command numbers, and OnCommand records each command before it
 * sends or closes. The send button is turned off while the view reports Sending and turned back on
 * by the view's finished signal. CSendLogDlg supplies an upload start that sends one log path
 * through the manager.
 */
#include "ui/sendlog/send_log_dlg.h"

#include <QAbstractButton>

#include "net/upload_manager.h"
#include "ui/sendlog/send_log_view.h"

SendLogDialog::SendLogDialog(const char* logName, UploadManager& manager, std::function<int()> startUpload,
                             QWidget* parent)
    : CDialogFrame(logName, QString::fromUtf8("로그 보내기"), QSize(360, 280), parent) {
  view_ = new SendLogView(manager, std::move(startUpload), this);
  view_->setGeometry(contentRect());
  setButtons(QString::fromUtf8("로그 보내기"), QString::fromUtf8("닫기"));
  // Runs on success and on failure alike, so the member can retry after a failed send.
  connect(view_, &SendLogView::finished, this, [this] { sendButton()->setEnabled(true); });
}

void SendLogDialog::onCommand(int frameCommand) {
  switch (frameCommand) {
    case kOkCommand:
      OnCommand(kSend);
      break;
    case kCancelCommand:
      OnCommand(kCloseBottom);
      break;
    default:
      // Any frame command other than OK or cancel, such as the cross, is handled as the top close.
      OnCommand(kCloseTop);
      break;
  }
}

void SendLogDialog::OnCommand(int command) {
  // Every command is recorded with a ":0" suffix before it is handled, including numbers that the
  // switch below ignores.
  record("OnCommand", std::to_string(command) + ":0");
  switch (command) {
    case kSend:
      view_->send();
      // A start that fails has already moved the view to Failed inside send(), so the button stays
      // on. Only an upload that really started turns it off until finished.
      sendButton()->setEnabled(view_->phase() != SendLogView::Phase::Sending);
      break;
    case kCloseTop:
    case kCloseBottom:
      done(IDCANCEL);
      break;
    default:
      break;
  }
}

CSendLogDlg::CSendLogDlg(const std::string& logPath, UploadManager& manager, QWidget* parent)
    : SendLogDialog(
          "CSendLogDlg", manager, [&manager, logPath] { return manager.upload(logPath); }, parent) {}
