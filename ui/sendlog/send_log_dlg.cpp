#include "ui/sendlog/send_log_dlg.h"

#include <sys/stat.h>

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "net/upload_manager.h"
#include "ui/sendlog/send_log_texts.h"
#include "ui/sendlog/send_log_view.h"

SendLogDialog::SendLogDialog(UploadManager& manager, std::function<int()> startUpload, QWidget* parent)
    : QDialog(parent) {
  view_ = new SendLogView(manager, std::move(startUpload), this);
  send_ = new QPushButton(QString::fromUtf8("로그 보내기"), this);
  close_ = new QPushButton(QString::fromUtf8("닫기"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(send_);
  buttons->addWidget(close_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addLayout(buttons);
  connect(send_, &QPushButton::clicked, this, [this] { OnCommand(kSend); });
  connect(close_, &QPushButton::clicked, this, [this] { OnCommand(kCloseBottom); });
  connect(view_, &SendLogView::finished, this, [this] { send_->setEnabled(true); });
  resize(360, 240);
}

void SendLogDialog::OnCommand(int command) {
  switch (command) {
    case kSend:
      view_->send();
      send_->setEnabled(view_->phase() != SendLogView::Phase::Sending);
      break;
    case kCloseTop:
    case kCloseBottom:
      reject();
      break;
    default:
      break;
  }
}

CSendLogDlg::CSendLogDlg(const std::string& logPath, UploadManager& manager, QWidget* parent, ActionRecorder recorder)
    : SendLogDialog(manager, [&manager, logPath] { return manager.upload(logPath); }, parent),
      recorder_(std::move(recorder)) {
  if (recorder_) recorder_("CSendLogDlg::OnInitDialog", "");
  setWindowTitle(QString::fromUtf8("로그 보내기"));
}

void CSendLogDlg::OnCommand(int command) {
  if (recorder_) recorder_("CSendLogDlg::OnCommand", std::to_string(command) + ":0");
  SendLogDialog::OnCommand(command);
}

void showSendLogDialog(QWidget* parent, const std::string& logPath, CSendLogDlg::ActionRecorder recorder) {
  struct stat st {};
  if (::stat(logPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    QMessageBox::information(parent, QString::fromUtf8("제묘뮤직"), QString::fromUtf8(send_log_texts::kNoLogFile));
    return;
  }
  CSendLogDlg dialog(logPath, UploadManager::instance(), parent, std::move(recorder));
  dialog.exec();
}
